// Every GL entry point the GL backend uses, as X(PFN type, name without
// "gl"). Each must exist in OpenGL 3.3 core and in OpenGL ES 3.0 alike: a
// test compiles the list against the OpenGL ES 3.0 header, so an entry point
// only one of the two has (glPolygonMode, glTexImage2DMultisample...) fails
// the build of the tests rather than a phone. The enums the backend passes
// keep to the common subset as well.
#pragma once

// One list drives whatever is generated per entry point: the caller passes a macro as X and the
// list expands it once for each pair. No comma or semicolon stands between the entries, so X has
// to supply its own. Because the name lacks its prefix, X can paste it into an identifier or turn
// it into a string. The pointer types are not declared here, so a GL header has to come before the
// place of expansion. Each line but the last must end in a backslash, and a // comment inside the
// list would swallow all the entries after it.
#define VT_GL_FUNCTIONS(X)                                                                                       \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETERRORPROC, GetError) X(PFNGLVIEWPORTPROC, Viewport)             \
    X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARPROC, Clear) X(PFNGLENABLEPROC, Enable)                     \
    X(PFNGLDISABLEPROC, Disable) X(PFNGLBLENDFUNCPROC, BlendFunc) X(PFNGLDEPTHMASKPROC, DepthMask)             \
    X(PFNGLDEPTHFUNCPROC, DepthFunc) X(PFNGLCREATESHADERPROC, CreateShader)                                    \
    X(PFNGLSHADERSOURCEPROC, ShaderSource) X(PFNGLCOMPILESHADERPROC, CompileShader)                            \
    X(PFNGLGETSHADERIVPROC, GetShaderiv) X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                        \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)                            \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) X(PFNGLLINKPROGRAMPROC, LinkProgram)                    \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                    \
    X(PFNGLDELETESHADERPROC, DeleteShader) X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                            \
    X(PFNGLUSEPROGRAMPROC, UseProgram) X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                      \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv) X(PFNGLUNIFORM4FPROC, Uniform4f)                            \
    X(PFNGLUNIFORM3FPROC, Uniform3f) X(PFNGLUNIFORM2FPROC, Uniform2f) X(PFNGLUNIFORM1IPROC, Uniform1i)         \
    X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                              \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)            \
    X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)   \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                                   \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers) X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)              \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray) X(PFNGLDRAWELEMENTSPROC, DrawElements)        \
    X(PFNGLDRAWARRAYSPROC, DrawArrays) X(PFNGLGENTEXTURESPROC, GenTextures)                                    \
    X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                    \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLDELETETEXTURESPROC, DeleteTextures)                        \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture) X(PFNGLREADPIXELSPROC, ReadPixels)                                \
    X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLFINISHPROC, Finish) X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)   \
    X(PFNGLGETINTEGERVPROC, GetIntegerv) X(PFNGLTEXIMAGE3DPROC, TexImage3D)                                    \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                  \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)  \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                               \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus) X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)  \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)        \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample)                                 \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer) X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                          \
    X(PFNGLREADBUFFERPROC, ReadBuffer) X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)
