#pragma once
// Loading of the OpenGL and GLU libraries, the optional entry points beyond OpenGL 1.1, and the
// discovery of the implementation's version and extensions as Boolean flags that the engine tests
// before it uses an optional feature. The OpenGL 1.1 and GLU functions themselves are called
// directly.

#include "context/GLCrossPlatform.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>
#include <utility>

struct __GLXcontextRec;
struct __GLXFBConfigRec;

namespace vantor {

// The extensions whose flags discovery reads from the OpenGL extension string, in reading order.
// The second column is the name searched for, exactly as written (note the leading blank of
// " GL_ARB_multisample" and the missing prefix of "EXT_stencil_two_side"); the first is the flag.
#define VANTOR_GL_EXTENSION_FLAGS(X)                                                             \
    X(_3DFX_multisample, "GL_3DFX_multisample")                                                  \
    X(_3DFX_tbuffer, "GL_3DFX_tbuffer")                                                          \
    X(_3DFX_texture_compression_FXT1, "GL_3DFX_texture_compression_FXT1")                        \
    X(ARB_imaging, "GL_ARB_imaging")                                                             \
    X(ARB_multisample, " GL_ARB_multisample")                                                    \
    X(ARB_multitexture, "GL_ARB_multitexture")                                                   \
    X(ARB_depth_texture, "GL_ARB_depth_texture")                                                 \
    X(ARB_shadow, "GL_ARB_shadow")                                                               \
    X(ARB_texture_border_clamp, "GL_ARB_texture_border_clamp")                                   \
    X(ARB_texture_compression, "GL_ARB_texture_compression")                                     \
    X(ARB_texture_cube_map, "GL_ARB_texture_cube_map")                                           \
    X(ARB_transpose_matrix, "GL_ARB_transpose_matrix")                                           \
    X(ARB_vertex_blend, "GL_ARB_vertex_blend")                                                   \
    X(ARB_point_parameters, "GL_ARB_point_parameters")                                           \
    X(ARB_texture_env_combine, "GL_ARB_texture_env_combine")                                     \
    X(ARB_texture_env_crossbar, "GL_ARB_texture_env_crossbar")                                   \
    X(ARB_texture_env_dot3, "GL_ARB_texture_env_dot3")                                           \
    X(ARB_vertex_program, "GL_ARB_vertex_program")                                               \
    X(ARB_vertex_buffer_object, "GL_ARB_vertex_buffer_object")                                   \
    X(ARB_shader_objects, "GL_ARB_shader_objects")                                               \
    X(ARB_vertex_shader, "GL_ARB_vertex_shader")                                                 \
    X(ARB_fragment_shader, "GL_ARB_fragment_shader")                                             \
    X(ARB_fragment_program, "GL_ARB_fragment_program")                                           \
    X(EXT_abgr, "GL_EXT_abgr")                                                                   \
    X(EXT_bgra, "GL_EXT_bgra")                                                                   \
    X(EXT_blend_color, "GL_EXT_blend_color")                                                     \
    X(EXT_blend_func_separate, "GL_EXT_blend_func_separate")                                     \
    X(EXT_blend_logic_op, "GL_EXT_blend_logic_op")                                               \
    X(EXT_blend_minmax, "GL_EXT_blend_minmax")                                                   \
    X(EXT_blend_subtract, "GL_EXT_blend_subtract")                                               \
    X(EXT_Cg_shader, "GL_EXT_Cg_shader")                                                         \
    X(EXT_compiled_vertex_array, "GL_EXT_compiled_vertex_array")                                 \
    X(EXT_copy_texture, "GL_EXT_copy_texture")                                                   \
    X(EXT_draw_range_elements, "GL_EXT_draw_range_elements")                                     \
    X(EXT_fog_coord, "GL_EXT_fog_coord")                                                         \
    X(EXT_multi_draw_arrays, "GL_EXT_multi_draw_arrays")                                         \
    X(EXT_multisample, "GL_EXT_multisample")                                                     \
    X(EXT_packed_pixels, "GL_EXT_packed_pixels")                                                 \
    X(EXT_paletted_texture, "GL_EXT_paletted_texture")                                           \
    X(EXT_polygon_offset, "GL_EXT_polygon_offset")                                               \
    X(EXT_rescale_normal, "GL_EXT_rescale_normal")                                               \
    X(EXT_secondary_color, "GL_EXT_secondary_color")                                             \
    X(EXT_separate_specular_color, "GL_EXT_separate_specular_color")                             \
    X(EXT_shared_texture_palette, "GL_EXT_shared_texture_palette")                               \
    X(EXT_stencil_wrap, "GL_EXT_stencil_wrap")                                                   \
    X(EXT_stencil_two_side, "EXT_stencil_two_side")                                              \
    X(EXT_texture_compression_s3tc, "GL_EXT_texture_compression_s3tc")                           \
    X(EXT_texture_cube_map, "GL_EXT_texture_cube_map")                                           \
    X(EXT_texture_edge_clamp, "GL_EXT_texture_edge_clamp")                                       \
    X(EXT_texture_env_add, "GL_EXT_texture_env_add")                                             \
    X(EXT_texture_env_combine, "GL_EXT_texture_env_combine")                                     \
    X(EXT_texture_filter_anisotropic, "GL_EXT_texture_filter_anisotropic")                       \
    X(EXT_texture_lod_bias, "GL_EXT_texture_lod_bias")                                           \
    X(EXT_texture_object, "GL_EXT_texture_object")                                               \
    X(EXT_texture3D, "GL_EXT_texture3D")                                                         \
    X(EXT_clip_volume_hint, "GL_EXT_clip_volume_hint")                                           \
    X(HP_occlusion_test, "GL_HP_occlusion_test")                                                 \
    X(IBM_rasterpos_clip, "GL_IBM_rasterpos_clip")                                               \
    X(KTX_buffer_region, "GL_KTX_buffer_region")                                                 \
    X(MESA_resize_buffers, "GL_MESA_resize_buffers")                                             \
    X(NV_blend_square, "GL_NV_blend_square")                                                     \
    X(NV_fog_distance, "GL_NV_fog_distance")                                                     \
    X(NV_light_max_exponent, "GL_NV_light_max_exponent")                                         \
    X(NV_register_combiners, "GL_NV_register_combiners")                                         \
    X(NV_texgen_reflection, "GL_NV_texgen_reflection")                                           \
    X(NV_texture_env_combine4, "GL_NV_texture_env_combine4")                                     \
    X(NV_vertex_array_range, "GL_NV_vertex_array_range")                                         \
    X(NV_multisample_filter_hint, "GL_NV_multisample_filter_hint")                               \
    X(NV_vertex_program, "GL_NV_vertex_program")                                                 \
    X(NV_fence, "GL_NV_fence")                                                                   \
    X(NV_occlusion_query, "GL_NV_occlusion_query")                                               \
    X(NV_texture_rectangle, "GL_NV_texture_rectangle")                                           \
    X(ATI_texture_float, "GL_ATI_texture_float")                                                 \
    X(ATI_draw_buffers, "GL_ATI_draw_buffers")                                                   \
    X(SGI_color_matrix, "GL_SGI_color_matrix")                                                   \
    X(SGIS_generate_mipmap, "GL_SGIS_generate_mipmap")                                           \
    X(SGIS_multisample, "GL_SGIS_multisample")                                                   \
    X(SGIS_texture_border_clamp, "GL_SGIS_texture_border_clamp")                                 \
    X(SGIS_texture_color_mask, "GL_SGIS_texture_color_mask")                                     \
    X(SGIS_texture_edge_clamp, "GL_SGIS_texture_edge_clamp")                                     \
    X(SGIS_texture_lod, "GL_SGIS_texture_lod")                                                   \
    X(SGIX_depth_texture, "GL_SGIX_depth_texture")                                               \
    X(SGIX_shadow, "GL_SGIX_shadow")                                                             \
    X(SGIX_shadow_ambient, "GL_SGIX_shadow_ambient")                                             \
    X(WIN_swap_hint, "GL_WIN_swap_hint")                                                         \
    X(WGL_ARB_extensions_string, "WGL_ARB_extensions_string")

// The GLU extensions, read from the GLU extension string.
#define VANTOR_GLU_EXTENSION_FLAGS(X)                                                            \
    X(GLUEXT_TEXTURE, "GLU_EXT_TEXTURE")                                                         \
    X(GLUEXT_object_space_tess, "GLU_EXT_object_space_tess")                                     \
    X(GLUEXT_nurbs_tessellator, "GLU_EXT_nurbs_tessellator")

// What discovery found. One instance for the process: GLCaps.
struct TGLCapabilityFlags {
    bool Version_1_0 = false, Version_1_1 = false, Version_1_2 = false, Version_1_3 = false,
         Version_1_4 = false, Version_1_5 = false;
    bool GLU_Version_1_1 = false, GLU_Version_1_2 = false, GLU_Version_1_3 = false;
#define VANTOR_DECLARE_FLAG(field, name) bool field = false;
    VANTOR_GL_EXTENSION_FLAGS(VANTOR_DECLARE_FLAG)
    VANTOR_GLU_EXTENSION_FLAGS(VANTOR_DECLARE_FLAG)
#undef VANTOR_DECLARE_FLAG
    // Window-system flags, read from the GLX extension string of the display (ReadWindowSystemInfo):
    // multisampled configs, swap-interval control, off-screen pixel buffers, frame-buffer configs,
    // float configs; the buffer-region extension has no GLX counterpart and stays false.
    bool WS_ARB_multisample = false;
    bool WS_EXT_swap_control = false;
    bool WS_ARB_buffer_region = false;
    bool WS_ARB_extensions_string = false;
    bool WS_ARB_pbuffer = false;
    bool WS_ARB_pixel_format = false;
    bool WS_ATI_pixel_format_float = false;
};

inline TGLCapabilityFlags GLCaps;

// Optional entry points, empty until resolved and empty when the implementation lacks them;
// callers test the matching flag first. Named exactly as the functions they reach.
struct TGLEntryPoints {
    // multitexture
    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
    PFNGLMULTITEXCOORD1FARBPROC glMultiTexCoord1fARB = nullptr;
    PFNGLMULTITEXCOORD1FVARBPROC glMultiTexCoord1fvARB = nullptr;
    PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB = nullptr;
    PFNGLMULTITEXCOORD2FVARBPROC glMultiTexCoord2fvARB = nullptr;
    PFNGLMULTITEXCOORD3FARBPROC glMultiTexCoord3fARB = nullptr;
    PFNGLMULTITEXCOORD3FVARBPROC glMultiTexCoord3fvARB = nullptr;
    PFNGLMULTITEXCOORD4FARBPROC glMultiTexCoord4fARB = nullptr;
    PFNGLMULTITEXCOORD4FVARBPROC glMultiTexCoord4fvARB = nullptr;
    PFNGLMULTITEXCOORD2IARBPROC glMultiTexCoord2iARB = nullptr;
    PFNGLMULTITEXCOORD2DARBPROC glMultiTexCoord2dARB = nullptr;
    // transpose matrices
    PFNGLLOADTRANSPOSEMATRIXFARBPROC glLoadTransposeMatrixfARB = nullptr;
    PFNGLMULTTRANSPOSEMATRIXFARBPROC glMultTransposeMatrixfARB = nullptr;
    // compiled vertex arrays
    PFNGLLOCKARRAYSEXTPROC glLockArraysEXT = nullptr;
    PFNGLUNLOCKARRAYSEXTPROC glUnlockArraysEXT = nullptr;
    // point parameters
    PFNGLPOINTPARAMETERFARBPROC glPointParameterfARB = nullptr;
    PFNGLPOINTPARAMETERFVARBPROC glPointParameterfvARB = nullptr;
    // vertex array range (and its memory allocation in the window-system binding)
    PFNGLVERTEXARRAYRANGENVPROC glVertexArrayRangeNV = nullptr;
    PFNGLFLUSHVERTEXARRAYRANGENVPROC glFlushVertexArrayRangeNV = nullptr;
    void* (*glXAllocateMemoryNV)(GLsizei, GLfloat, GLfloat, GLfloat) = nullptr;
    void (*glXFreeMemoryNV)(void*) = nullptr;
    // OpenGL 1.2 drawing and 3D textures
    PFNGLDRAWRANGEELEMENTSPROC glDrawRangeElements = nullptr;
    PFNGLTEXIMAGE3DPROC glTexImage3D = nullptr;
    // blending
    PFNGLBLENDCOLOREXTPROC glBlendColorEXT = nullptr;
    PFNGLBLENDEQUATIONEXTPROC glBlendEquationEXT = nullptr;
    PFNGLBLENDFUNCSEPARATEEXTPROC glBlendFuncSeparateEXT = nullptr;
    // polygon offset, secondary colour, fog coordinates
    PFNGLPOLYGONOFFSETEXTPROC glPolygonOffsetEXT = nullptr;
    PFNGLSECONDARYCOLOR3FVEXTPROC glSecondaryColor3fvEXT = nullptr;
    PFNGLFOGCOORDFEXTPROC glFogCoordfEXT = nullptr;
    // multisampling, compressed textures
    PFNGLSAMPLECOVERAGEARBPROC glSampleCoverageARB = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DARBPROC glCompressedTexImage2DARB = nullptr;
    PFNGLGETCOMPRESSEDTEXIMAGEARBPROC glGetCompressedTexImageARB = nullptr;
    // vertex buffer objects
    PFNGLBINDBUFFERARBPROC glBindBufferARB = nullptr;
    PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB = nullptr;
    PFNGLGENBUFFERSARBPROC glGenBuffersARB = nullptr;
    PFNGLBUFFERDATAARBPROC glBufferDataARB = nullptr;
    // occlusion queries
    PFNGLGENOCCLUSIONQUERIESNVPROC glGenOcclusionQueriesNV = nullptr;
    PFNGLDELETEOCCLUSIONQUERIESNVPROC glDeleteOcclusionQueriesNV = nullptr;
    // the window system's resize hook of the software implementation
    void (*glResizeBuffersMESA)() = nullptr;
    // the swap-hint of the other window system, never present here
    void (*glAddSwapHintRectWIN)(GLint, GLint, GLsizei, GLsizei) = nullptr;
    // GLU NURBS tessellator callbacks
    void (*gluNurbsCallbackDataEXT)(void*, void*) = nullptr;

    // Window-system functions (ResolveWindowSystemEntryPoints).
    __GLXcontextRec* (*glXCreateContextAttribsARB)(Display*, __GLXFBConfigRec*, __GLXcontextRec*,
                                                   int, const int*) = nullptr;
    const char* (*glXQueryExtensionsString)(Display*, int) = nullptr;
    __GLXFBConfigRec** (*glXChooseFBConfig)(Display*, int, const int*, int*) = nullptr;
    int (*glXGetFBConfigAttrib)(Display*, __GLXFBConfigRec*, int, int*) = nullptr;
    unsigned long (*glXCreatePbuffer)(Display*, __GLXFBConfigRec*, const int*) = nullptr;
    void (*glXDestroyPbuffer)(Display*, unsigned long) = nullptr;
    void (*glXQueryDrawable)(Display*, unsigned long, int, unsigned int*) = nullptr;
    void (*glXSwapIntervalEXT)(Display*, unsigned long, int) = nullptr;
    int (*glXSwapIntervalMESA)(unsigned int) = nullptr;
    int (*glXGetSwapIntervalMESA)() = nullptr;
};

inline TGLEntryPoints GLEntry;

// The library names loaded by LoadOpenGLLibraries.
inline constexpr const char* kOpenGLLibraryName = "libGL.so.1";
inline constexpr const char* kGLULibraryName = "libGLU.so.1";

// Both libraries loaded (true), or neither (false, the loader's text then being the last error).
bool LoadOpenGLLibraries();
void UnloadOpenGLLibraries();
bool OpenGLLibrariesLoaded();
// Loads one pair of libraries by name; the engine uses the two names above, tests use others.
bool LoadOpenGLLibraries(const char* openGLName, const char* gluName);

// Looks a name up through the window system's procedure lookup of the current context.
void* GetGLProcAddress(const char* name);

void ResolveEntryPoints();
void ResolveWindowSystemEntryPoints();
void ReadImplementationInfo();
void ReadWindowSystemInfo();
bool IsMesaLibrary();

// Reads the flags from the given strings; ReadImplementationInfo passes the current context's.
void ReadImplementationInfoFrom(const char* glVersion, const char* glExtensions,
                                const char* gluVersion, const char* gluExtensions);
// Reads the window-system flags from a GLX extension string and the GLX version.
void ReadWindowSystemInfoFrom(const char* extensions, int glxMajor, int glxMinor);

// (major, minor) of the first digit-dot-digit group; (0, 0) when there is none.
std::pair<int, int> ParseVersion(const char* text);
// Whether name occurs as a token: only its first occurrence counts, and it must end the string or
// be followed by a blank (the character before it is not examined).
bool HasExtensionToken(const char* name, const char* extensions);

// Discovery on activation: rediscovers when the frame-buffer config differs from the one seen
// last (the whole implementation when the vendor differs too, else only the window system, whose
// flags the binding's reader sets: GLX's by default).
void DiscoverOnActivation(int frameBufferConfigId, void (*readWindowSystemInfo)() = ReadWindowSystemInfo);
// Creating a context makes the next activation rediscover.
void ForgetDiscoveredPixelFormat();
int LastDiscoveredPixelFormat();

} // namespace vantor
