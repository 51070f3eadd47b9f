// A build-time check, no test to run: every entry point the GL backend uses
// is declared by the OpenGL ES 3.0 header, so the backend cannot come to
// need a desktop-only function that a phone lacks. (Mesa hands out any name
// at run time, so the OpenGL ES picture test alone would not notice.)
#include <GLES3/gl3.h>

#include "platform/render/GLFunctionList.h"

#define VT_GL_IN_ES3(type, name) static_assert(sizeof(&gl##name) > 0, "gl" #name " is not in OpenGL ES 3.0");
VT_GL_FUNCTIONS(VT_GL_IN_ES3)
#undef VT_GL_IN_ES3
