// Mesa's software renderer (and its EGL driver, under SDL's offscreen window) keeps a few allocations for the life of the
// process (driver-internal state behind the one offscreen context). They are
// not ours; the leak checker of sanitized builds is told so here, so that the
// picture tests run clean with or without scripts/lsan.supp.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\nleak:libgallium\nleak:libLLVM\nleak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libEGL.so\n"
           "leak:libGLdispatch.so\n";
}
