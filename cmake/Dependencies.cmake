# Packages of the engine's optional parts. Each part appends to
# VT_PLATFORM_LIBS / VT_PLATFORM_INCLUDES / VT_PLATFORM_DEFINES.
set(VT_PLATFORM_LIBS "")
set(VT_PLATFORM_INCLUDES "")
set(VT_PLATFORM_DEFINES "")
