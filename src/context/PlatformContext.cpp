// The context class of this platform: GLX on the X display, or EGL's surfaceless platform where
// no X display can be opened (a server without one still renders off-screen).
#include "context/GLEGLContext.h"
#include "context/GLX11Context.h"

namespace vantor {

std::unique_ptr<TGLContext> NewPlatformContext() {
    try {
        XDisplay::Get();
    } catch (const EXError&) {
        return TGLEGLContext::CreateInstance();
    }
    return TGLX11Context::CreateInstance();
}

void RegisterPlatformContextClass() { AddContextClass(&NewPlatformContext); }

} // namespace vantor
