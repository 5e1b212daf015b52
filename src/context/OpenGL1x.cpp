/*
 * Loads the OpenGL and GLU libraries into process-wide handles, resolves optional entry points
 * into GLEntry and turns version and extension strings into GLCaps flags. The lookup goes through
 * the loaded library's glXGetProcAddressARB, or the linked one when none was found. Discovery
 * remembers the config id and vendor it last saw. DiscoverOnActivation does no work for an
 * unchanged config, refreshes only the window-system part when the vendor is unchanged, and
 * rereads everything otherwise. The string queries need a current context, so discovery runs on
 * activation.
 */
#include "context/OpenGL1x.h"

#include <GL/glu.h>
#include <GL/glx.h>

#include <cctype>
#include <cstring>
#include <string>

namespace vantor {

namespace {

// A default-constructed value means nothing is loaded; unloading assigns a fresh one, which also
// clears the lookup pointer.
struct TLibraries {
    TModuleHandle gl = nullptr;
    TModuleHandle glu = nullptr;
    // glXGetProcAddressARB of the loaded library.
    void* (*getProcAddress)(const GLubyte*) = nullptr;
};

// A function-local static is built on its first call, so other static initialisers can use it.
TLibraries& Libraries() {
    static TLibraries libraries;
    return libraries;
}

// lastPixelFormat starts at 0, so an activation with config id 0 and no earlier discovery is
// skipped too.
struct TDiscovery {
    int lastPixelFormat = 0;
    std::string lastVendor;
};

TDiscovery& Discovery() {
    static TDiscovery discovery;
    return discovery;
}

// F is the function-pointer type of the entry; a failed lookup stores null.
template <typename F> void Resolve(F& entry, const char* name) {
    entry = reinterpret_cast<F>(GetGLProcAddress(name));
}

// Maps a null string to an empty one so that std::string and the strstr searches never get null.
const char* Text(const GLubyte* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

} // namespace

bool OpenGLLibrariesLoaded() { return Libraries().gl && Libraries().glu; }

bool LoadOpenGLLibraries() { return LoadOpenGLLibraries(kOpenGLLibraryName, kGLULibraryName); }

// Any partial state is dropped first, and GLU is tried only after GL loaded. On any failure both
// handles are cleared again, so OpenGLLibrariesLoaded never sees half a pair. A missing lookup
// symbol leaves getProcAddress null and is not a failure.
bool LoadOpenGLLibraries(const char* openGLName, const char* gluName) {
    if (OpenGLLibrariesLoaded()) return true;
    UnloadOpenGLLibraries();
    TLibraries& libs = Libraries();
    libs.gl = LoadModule(openGLName);
    libs.glu = libs.gl ? LoadModule(gluName) : nullptr;
    if (!libs.gl || !libs.glu) {
        UnloadOpenGLLibraries();
        return false;
    }
    libs.getProcAddress =
        reinterpret_cast<void* (*)(const GLubyte*)>(GetModuleSymbol(libs.gl, "glXGetProcAddressARB"));
    return true;
}

void UnloadOpenGLLibraries() {
    // The window-system libraries keep per-thread and per-display state that outlives any context;
    // unloading them while the process runs on is unsafe, so they are only forgotten here.
    Libraries() = TLibraries{};
}

// Without a loaded lookup this uses the binary's own link to glXGetProcAddressARB.
void* GetGLProcAddress(const char* name) {
    auto lookup = Libraries().getProcAddress;
    if (!lookup) lookup = reinterpret_cast<void* (*)(const GLubyte*)>(&glXGetProcAddressARB);
    return lookup(reinterpret_cast<const GLubyte*>(name));
}

bool IsMesaLibrary() {
    return GetModuleSymbol(Libraries().gl, "glResizeBuffersMESA") != nullptr;
}

// Every entry is reassigned on each call, so a pointer resolved for an earlier implementation
// becomes null when the new one lacks the function. The GLU function is read from the GLU module's
// symbol table, not through the GLX lookup.
void ResolveEntryPoints() {
    TGLEntryPoints& e = GLEntry;
    Resolve(e.glActiveTextureARB, "glActiveTextureARB");
    Resolve(e.glClientActiveTextureARB, "glClientActiveTextureARB");
    Resolve(e.glMultiTexCoord1fARB, "glMultiTexCoord1fARB");
    Resolve(e.glMultiTexCoord1fvARB, "glMultiTexCoord1fvARB");
    Resolve(e.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    Resolve(e.glMultiTexCoord2fvARB, "glMultiTexCoord2fvARB");
    Resolve(e.glMultiTexCoord3fARB, "glMultiTexCoord3fARB");
    Resolve(e.glMultiTexCoord3fvARB, "glMultiTexCoord3fvARB");
    Resolve(e.glMultiTexCoord4fARB, "glMultiTexCoord4fARB");
    Resolve(e.glMultiTexCoord4fvARB, "glMultiTexCoord4fvARB");
    Resolve(e.glMultiTexCoord2iARB, "glMultiTexCoord2iARB");
    Resolve(e.glMultiTexCoord2dARB, "glMultiTexCoord2dARB");
    Resolve(e.glLoadTransposeMatrixfARB, "glLoadTransposeMatrixfARB");
    Resolve(e.glMultTransposeMatrixfARB, "glMultTransposeMatrixfARB");
    Resolve(e.glLockArraysEXT, "glLockArraysEXT");
    Resolve(e.glUnlockArraysEXT, "glUnlockArraysEXT");
    Resolve(e.glPointParameterfARB, "glPointParameterfARB");
    Resolve(e.glPointParameterfvARB, "glPointParameterfvARB");
    Resolve(e.glVertexArrayRangeNV, "glVertexArrayRangeNV");
    Resolve(e.glFlushVertexArrayRangeNV, "glFlushVertexArrayRangeNV");
    Resolve(e.glXAllocateMemoryNV, "glXAllocateMemoryNV");
    Resolve(e.glXFreeMemoryNV, "glXFreeMemoryNV");
    Resolve(e.glDrawRangeElements, "glDrawRangeElements");
    Resolve(e.glTexImage3D, "glTexImage3D");
    Resolve(e.glBlendColorEXT, "glBlendColorEXT");
    Resolve(e.glBlendEquationEXT, "glBlendEquationEXT");
    Resolve(e.glBlendFuncSeparateEXT, "glBlendFuncSeparateEXT");
    Resolve(e.glPolygonOffsetEXT, "glPolygonOffsetEXT");
    Resolve(e.glSecondaryColor3fvEXT, "glSecondaryColor3fvEXT");
    Resolve(e.glFogCoordfEXT, "glFogCoordfEXT");
    Resolve(e.glSampleCoverageARB, "glSampleCoverageARB");
    Resolve(e.glCompressedTexImage2DARB, "glCompressedTexImage2DARB");
    Resolve(e.glGetCompressedTexImageARB, "glGetCompressedTexImageARB");
    Resolve(e.glBindBufferARB, "glBindBufferARB");
    Resolve(e.glDeleteBuffersARB, "glDeleteBuffersARB");
    Resolve(e.glGenBuffersARB, "glGenBuffersARB");
    Resolve(e.glBufferDataARB, "glBufferDataARB");
    Resolve(e.glGenOcclusionQueriesNV, "glGenOcclusionQueriesNV");
    Resolve(e.glDeleteOcclusionQueriesNV, "glDeleteOcclusionQueriesNV");
    Resolve(e.glResizeBuffersMESA, "glResizeBuffersMESA");
    Resolve(e.glAddSwapHintRectWIN, "glAddSwapHintRectWIN");
    e.gluNurbsCallbackDataEXT = reinterpret_cast<void (*)(void*, void*)>(
        GetModuleSymbol(Libraries().glu, "gluNurbsCallbackDataEXT"));
    ResolveWindowSystemEntryPoints();
}

// Called alone when only the frame-buffer config changed and the vendor stayed the same.
void ResolveWindowSystemEntryPoints() {
    TGLEntryPoints& e = GLEntry;
    Resolve(e.glXCreateContextAttribsARB, "glXCreateContextAttribsARB");
    Resolve(e.glXQueryExtensionsString, "glXQueryExtensionsString");
    Resolve(e.glXChooseFBConfig, "glXChooseFBConfig");
    Resolve(e.glXGetFBConfigAttrib, "glXGetFBConfigAttrib");
    Resolve(e.glXCreatePbuffer, "glXCreatePbuffer");
    Resolve(e.glXDestroyPbuffer, "glXDestroyPbuffer");
    Resolve(e.glXQueryDrawable, "glXQueryDrawable");
    Resolve(e.glXSwapIntervalEXT, "glXSwapIntervalEXT");
    Resolve(e.glXSwapIntervalMESA, "glXSwapIntervalMESA");
    Resolve(e.glXGetSwapIntervalMESA, "glXGetSwapIntervalMESA");
}

// Only the first dot is examined, and the digit runs on both sides of it are taken. Example: "Mesa
// 3.4.2" gives (3, 4). ".5" and "v.1 2.0" give (0, 0) because no digit precedes their first dot.
std::pair<int, int> ParseVersion(const char* text) {
    if (!text) return {0, 0};
    const char* dot = std::strchr(text, '.');
    if (!dot || dot == text || !std::isdigit(static_cast<unsigned char>(dot[-1])) ||
        !std::isdigit(static_cast<unsigned char>(dot[1])))
        return {0, 0};
    const char* start = dot;
    while (start > text && std::isdigit(static_cast<unsigned char>(start[-1]))) --start;
    const char* end = dot + 1;
    while (std::isdigit(static_cast<unsigned char>(*end))) ++end;
    // Runs long enough to overflow are malformed too.
    if (dot - start > 9 || end - dot - 1 > 9) return {0, 0};
    return {std::stoi(std::string(start, dot)), std::stoi(std::string(dot + 1, end))};
}

// Example: "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture" is false, because the first match
// is followed by '3'.
bool HasExtensionToken(const char* name, const char* extensions) {
    if (!name || !extensions || !*name) return false;
    const char* p = std::strstr(extensions, name);
    if (!p) return false;
    char after = p[std::strlen(name)];
    return after == '\0' || after == ' ';
}

// Each minor flag tests the minor number alone unless the major exceeds 1. So "1.3" sets 1_1 to
// 1_3, "2.0" sets all six, and an unparsable string leaves only Version_1_0 (and GLU_Version_1_1)
// true.
void ReadImplementationInfoFrom(const char* glVersion, const char* glExtensions,
                                const char* gluVersion, const char* gluExtensions) {
    TGLCapabilityFlags& caps = GLCaps;
    auto [major, minor] = ParseVersion(glVersion);
    caps.Version_1_0 = true;
    caps.Version_1_1 = minor >= 1 || major > 1;
    caps.Version_1_2 = minor >= 2 || major > 1;
    caps.Version_1_3 = minor >= 3 || major > 1;
    caps.Version_1_4 = minor >= 4 || major > 1;
    caps.Version_1_5 = minor >= 5 || major > 1;

    auto [gluMajor, gluMinor] = ParseVersion(gluVersion);
    caps.GLU_Version_1_1 = true;
    caps.GLU_Version_1_2 = gluMinor >= 2 || gluMajor > 1;
    caps.GLU_Version_1_3 = gluMinor >= 3 || gluMajor > 1;

// The macro expands to one assignment per table row, in table order.
#define VANTOR_READ_FLAG(field, name) caps.field = HasExtensionToken(name, glExtensions);
    VANTOR_GL_EXTENSION_FLAGS(VANTOR_READ_FLAG)
#undef VANTOR_READ_FLAG
#define VANTOR_READ_FLAG(field, name) caps.field = HasExtensionToken(name, gluExtensions);
    VANTOR_GLU_EXTENSION_FLAGS(VANTOR_READ_FLAG)
#undef VANTOR_READ_FLAG
}

// Prefers gluGetString from the loaded GLU module and falls back to the linked one.
void ReadImplementationInfo() {
    auto gluString = reinterpret_cast<const GLubyte* (*)(GLenum)>(
        GetModuleSymbol(Libraries().glu, "gluGetString"));
    if (!gluString) gluString = &gluGetString;
    ReadImplementationInfoFrom(Text(glGetString(GL_VERSION)), Text(glGetString(GL_EXTENSIONS)),
                               Text(gluString(GLU_VERSION)), Text(gluString(GLU_EXTENSIONS)));
}

// Unlike HasExtensionToken, this is a plain substring test, so a name also matches as the prefix
// of a longer one. GLX 1.3 and later has pbuffers and frame-buffer configs in its core, so the
// version alone sets those two flags.
void ReadWindowSystemInfoFrom(const char* extensions, int glxMajor, int glxMinor) {
    TGLCapabilityFlags& caps = GLCaps;
    auto has = [extensions](const char* name) {
        return extensions && std::strstr(extensions, name) != nullptr;
    };
    bool glx13 = glxMajor > 1 || (glxMajor == 1 && glxMinor >= 3);
    caps.WS_ARB_multisample = has("GLX_ARB_multisample");
    caps.WS_EXT_swap_control = has("GLX_EXT_swap_control") || has("GLX_MESA_swap_control");
    caps.WS_ARB_buffer_region = false;
    caps.WS_ARB_extensions_string = extensions != nullptr;
    caps.WS_ARB_pbuffer = glx13 || has("GLX_SGIX_pbuffer");
    caps.WS_ARB_pixel_format = glx13 || has("GLX_SGIX_fbconfig");
    caps.WS_ATI_pixel_format_float = has("GLX_ARB_fbconfig_float") || has("GLX_ATI_pixel_format_float");
}

void ReadWindowSystemInfo() {
    // The display's own list, not the client library's: the client names extensions (swap
    // control among them) that a server such as a virtual frame buffer does not provide.
    Display* display = glXGetCurrentDisplay();
    // With no current context, the shared display is queried instead.
    if (!display) display = XDisplay::Get();
    const char* extensions = nullptr;
    // Before resolution the entry is null, leaving extensions null and only the version-based
    // flags able to become true.
    if (GLEntry.glXQueryExtensionsString)
        extensions = GLEntry.glXQueryExtensionsString(display, DefaultScreen(display));
    int major = 0, minor = 0;
    // A failed version query counts as 0.0, so only the extension string can set the pbuffer and
    // config flags.
    if (!glXQueryVersion(display, &major, &minor)) major = minor = 0;
    ReadWindowSystemInfoFrom(extensions, major, minor);
}

// Example: activating configs 33, 33, 40 under one vendor does nothing for the second 33 and only
// the window-system part for 40. The id is recorded after reading, so the next activation with the
// same id is skipped.
void DiscoverOnActivation(int frameBufferConfigId, void (*readWindowSystemInfo)()) {
    TDiscovery& d = Discovery();
    if (frameBufferConfigId == d.lastPixelFormat) return;
    std::string vendor = Text(glGetString(GL_VENDOR));
    if (vendor != d.lastVendor) {
        ResolveEntryPoints();
        ReadImplementationInfo();
        d.lastVendor = vendor;
    } else {
        ResolveWindowSystemEntryPoints();
    }
    readWindowSystemInfo();
    d.lastPixelFormat = frameBufferConfigId;
}

// Any nonzero config id now differs from the stored one, so the next activation rediscovers.
void ForgetDiscoveredPixelFormat() { Discovery().lastPixelFormat = 0; }

int LastDiscoveredPixelFormat() { return Discovery().lastPixelFormat; }

} // namespace vantor
