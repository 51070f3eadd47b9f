# Packages of the engine parts (all from Debian). Each part's libraries are
# linked into the engine layer; nothing is downloaded at build time.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)        # physics
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)            # window, input, audio device
pkg_check_modules(GLVND REQUIRED IMPORTED_TARGET opengl)         # OpenGL
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)              # offscreen contexts
pkg_check_modules(OSMESA QUIET IMPORTED_TARGET osmesa)           # software rendering without a display
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)         # web downloads and the remote switches over http(s)
find_library(RECAST_LIB Recast REQUIRED)                         # navigation mesh building
find_library(DETOUR_LIB Detour REQUIRED)                         # navigation queries
find_library(DETOUR_CROWD_LIB DetourCrowd REQUIRED)              # agent avoidance
find_path(RECAST_INCLUDE Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
find_path(STB_INCLUDE stb_truetype.h PATH_SUFFIXES stb REQUIRED) # images and text

set(VT_PLATFORM_LIBS PkgConfig::BULLET PkgConfig::SDL2 PkgConfig::GLVND PkgConfig::EGL PkgConfig::CURL
    ${RECAST_LIB} ${DETOUR_LIB} ${DETOUR_CROWD_LIB} ${CMAKE_DL_LIBS})
if(OSMESA_FOUND)
  list(APPEND VT_PLATFORM_LIBS PkgConfig::OSMESA)
endif()
set(VT_PLATFORM_INCLUDES ${RECAST_INCLUDE} ${STB_INCLUDE})
set(VT_PLATFORM_DEFINES VT_FONT_DIR="/usr/share/fonts/truetype/dejavu")
if(OSMESA_FOUND)
  list(APPEND VT_PLATFORM_DEFINES VT_HAVE_OSMESA=1)
endif()
