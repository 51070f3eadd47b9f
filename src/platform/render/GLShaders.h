// The renderer's shaders, written once for both OpenGL paths: OpenGL 3.3 core
// on the desktop and OpenGL ES 3.0 on a phone (and under Mesa's EGL here).
//
// A body is never compiled alone: the GL backend puts the prelude of the API
// it draws with in front of it (GLBackend::shaderPrelude): the version line,
// the default precisions (highp float and int, highp samplers) and VT_GLES,
// 1 on OpenGL ES and 0 on the desktop. So a body
//  - has no #version line and sets no default precision of its own (it may
//    still ask for mediump or lowp on a declaration where that is enough);
//  - stays inside GLSL ES 3.00: no implicit int-to-float conversion (write
//    1.0, not 1), texture() rather than texture2D(), `in`/`out` rather than
//    attribute/varying, layout(location) only on vertex inputs and fragment
//    outputs, no double, no geometry stage, loops bounded by constants or
//    uniforms;
//  - where the two APIs must differ after all, tests `#if VT_GLES`.
// The picture test draws the game's own scene through both paths and
// compares them, so a body that breaks the rules fails there.
#pragma once

namespace engine::glsl {

// The sky's colour in a direction (shared by the sky and the fog, so the far
// city melts into the sky behind it): a function put before the bodies that
// use it.
extern const char* const kSkyFunctions;
// Lit, fogged, shadowed scenery and moving objects.
extern const char* const kSceneVertex;
extern const char* const kSceneFragment;  // after kSkyFunctions
// The sky dome: one triangle over the whole view at the far plane.
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;  // after kSkyFunctions
// The sun's shadow map: depth only.
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
// The 3D view drawn into the frame from its own (smaller or multisampled) picture.
extern const char* const kPresentVertex;
extern const char* const kPresentFragment;
// The interface: flat colour, the font atlas or a picture.
extern const char* const kUiVertex;
extern const char* const kUiFragment;

}  // namespace engine::glsl
