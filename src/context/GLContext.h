#pragma once
// Rendering contexts, the OpenGL object names that live in them, and the manager that registers
// every context and creates new ones of the window system's context class.
//
// A context is constructed (registered, no OpenGL context), created (CreateForDevice or
// CreateOffscreen), made current any number of nested times, released (ReleaseContext: its handles
// move to a sharing context or are deleted) and destroyed. Only one context is current at a time
// for the whole process: ActiveGLContext().

#include "context/GLCrossPlatform.h"
#include "platform/EnumInfo.h"
#include "platform/Sets.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor {

// Misuse of a rendering context.
class EGLContext : public Exception {
public:
    using Exception::Exception;
};

// An error reported by OpenGL at a check point.
class EOpenGLError : public Exception {
public:
    using Exception::Exception;
};

VANTOR_ENUM(TGLAntiAliasing, uint8_t, aaDefault, aaNone, aa2x, aa2xHQ, aa4x, aa4xHQ);

enum TGLContextOption : uint8_t { cfDoubleBuffered = 0, cfStereo = 1 };

using TGLContextFlags = TSet<TGLContextOption>;

enum TGLRasterizerKind : uint8_t { rkUnknown, rkHardware, rkSoftware };

// What a context draws to: an X window, or 0 for none (off-screen contexts need no device).
using TGLDevice = XWindow;

class TGLContext;
class TGLContextManager;

// One OpenGL object name together with the context it lives in, so that it can be deleted in the
// right context later or move to a sharing context when its own context is released.
class TGLContextHandle {
public:
    TGLContextHandle() = default;
    virtual ~TGLContextHandle();
    TGLContextHandle(const TGLContextHandle&) = delete;
    TGLContextHandle& operator=(const TGLContextHandle&) = delete;

    TGLContext* OwnerContext() const { return owner_; }
    uint32_t GLName() const { return name_; }

    // Creates the name in the active context (which must exist; the handle must be empty).
    void AllocateName();
    // Deletes the name in its context, making that context current for the deletion if needed.
    void ReleaseName();
    // Deletes the name in the current context and empties the handle (used by ReleaseContext).
    void DiscardName();

    virtual bool CanMoveToSharingContext() const { return true; }

protected:
    virtual uint32_t CreateGLName() = 0;
    virtual void DeleteGLName() = 0;
    // Derived destructors call this: the base destructor can no longer reach DeleteGLName.
    void ReleaseNameQuietly() noexcept;

private:
    friend class TGLContext;
    TGLContext* owner_ = nullptr;
    uint32_t name_ = 0;
};

// A display list.
class TGLListHandle : public TGLContextHandle {
public:
    ~TGLListHandle() override { ReleaseNameQuietly(); }

protected:
    uint32_t CreateGLName() override;
    void DeleteGLName() override;
};

// A texture object.
class TGLTextureHandle : public TGLContextHandle {
public:
    ~TGLTextureHandle() override { ReleaseNameQuietly(); }

protected:
    uint32_t CreateGLName() override;
    void DeleteGLName() override;
};

// Any other OpenGL object: its owner creates and deletes the name through the two events.
class TGLVirtualHandle : public TGLContextHandle {
public:
    using TNameEvent = std::function<void(TGLVirtualHandle& sender, uint32_t& name)>;
    ~TGLVirtualHandle() override { ReleaseNameQuietly(); }

    TNameEvent OnCreateName;
    TNameEvent OnDeleteName;
    int32_t UserTag = 0;

protected:
    uint32_t CreateGLName() override;
    void DeleteGLName() override;
};

// One OpenGL rendering context. Abstract: the window-system binding implements the Platform*
// operations. Obtain contexts from ContextManager()->NewContext().
class TGLContext {
public:
    TGLContext();
    virtual ~TGLContext();
    TGLContext(const TGLContext&) = delete;
    TGLContext& operator=(const TGLContext&) = delete;

    int32_t ColorBitCount() const { return color_bits_; }
    int32_t AlphaBitCount() const { return alpha_bits_; }
    int32_t DepthBitCount() const { return depth_bits_; }
    int32_t StencilBitCount() const { return stencil_bits_; }
    int32_t AccumBitCount() const { return accum_bits_; }
    int32_t AuxBufferCount() const { return aux_buffers_; }
    TGLAntiAliasing Antialias() const { return antialias_; }
    TGLContextFlags ContextFlags() const { return flags_; }
    // The setters refuse changes while the context is current ("Cannot alter an active context").
    void SetColorBitCount(int32_t v);
    void SetAlphaBitCount(int32_t v);
    void SetDepthBitCount(int32_t v);
    void SetStencilBitCount(int32_t v);
    void SetAccumBitCount(int32_t v);
    void SetAuxBufferCount(int32_t v);
    void SetAntialias(TGLAntiAliasing v);
    void SetContextFlags(TGLContextFlags v);

    TGLContextManager* OwnerManager() const { return manager_; }
    void SetOwnerManager(TGLContextManager* manager) { manager_ = manager; }
    int32_t ActivationDepth() const { return depth_; }
    const std::vector<TGLContext*>& ShareGroup() const { return share_group_; }
    const std::vector<TGLContextHandle*>& AllocatedHandles() const { return handles_; }
    TGLRasterizerKind RasterizerKind() const { return rasterizer_; }

    void CreateForDevice(TGLDevice outputDevice);
    void CreateOffscreen(TGLDevice outputDevice, int width, int height);
    void JoinShareGroup(TGLContext* other);
    void ReleaseContext();
    void MakeCurrent();
    void ReleaseCurrent();
    // Makes current or releases until IsInUse() equals wanted; returns IsInUse().
    bool SetCurrentState(bool wanted);
    bool IsInUse() const { return depth_ > 0; }
    TGLContext* FirstSharingContext() const;

    virtual bool HasPlatformContext() const = 0;
    // Shows the back buffer when the context is double-buffered and draws to a window.
    virtual void PresentFrame() = 0;
    virtual TGLDevice OutputDevice() const = 0;

protected:
    virtual void PlatformActivate() = 0;
    virtual void PlatformDeactivate() = 0;
    virtual void PlatformCreate(TGLDevice outputDevice) = 0;
    virtual void PlatformCreateOffscreen(TGLDevice outputDevice, int width, int height) = 0;
    virtual void PlatformShareLists(TGLContext* other) = 0;
    virtual void PlatformDestroy() = 0;

    void SetRasterizerKind(TGLRasterizerKind kind) { rasterizer_ = kind; }
    // True while ReleaseContext makes the context current to clean up: a binding whose surface
    // is gone may then activate without it.
    bool IsReleasing() const { return releasing_; }
    // Derived destructors call this while their platform part still exists.
    void ReleaseContextQuietly() noexcept;

private:
    friend class TGLContextHandle;
    void CheckNotInUse() const;
    void SyncShareGroup();
    void ForgetInOtherGroups();
    void AfterCreate();

    int32_t color_bits_ = 32;
    int32_t alpha_bits_ = 0;
    int32_t depth_bits_ = 0;
    int32_t stencil_bits_ = 0;
    int32_t accum_bits_ = 0;
    int32_t aux_buffers_ = 0;
    TGLAntiAliasing antialias_ = aaDefault;
    TGLContextFlags flags_;
    TGLContextManager* manager_ = nullptr;
    int32_t depth_ = 0;
    std::vector<TGLContext*> share_group_;
    std::vector<TGLContextHandle*> handles_;
    TGLRasterizerKind rasterizer_ = rkUnknown;
    bool releasing_ = false;
};

// The context currently made current by this module, or nullptr. One value for the process.
TGLContext* ActiveGLContext();

// A context class: creates a new instance of one concrete TGLContext.
using TGLContextClass = std::unique_ptr<TGLContext> (*)();

// The registry of every constructed context, and the factory of new ones.
class TGLContextManager {
public:
    TGLContextManager() = default;
    ~TGLContextManager() = default;
    TGLContextManager(const TGLContextManager&) = delete;
    TGLContextManager& operator=(const TGLContextManager&) = delete;

    // A new context of the first registered class, or nullptr when none is registered.
    std::unique_ptr<TGLContext> NewContext();
    // The registry under the manager's lock; UnlockContexts releases it.
    const std::vector<TGLContext*>& LockContexts();
    void UnlockContexts();
    int ContextTotal();
    void AddContext(TGLContext* context);
    void RemoveContext(TGLContext* context);
    void NoteContextCreated(TGLContext* context);
    void NoteContextDestroyed(TGLContext* context);
    // The count of OpenGL contexts created and not yet released.
    int CreatedContextCount();
    bool Terminated() const { return terminated_; }
    // Marks the manager terminated and frees it (clearing ContextManager()) when no context is
    // left; otherwise it stays alive for the contexts that still refer to it.
    void Shutdown();

private:
    std::mutex lock_;
    std::vector<TGLContext*> contexts_;
    bool terminated_ = false;
    int created_ = 0;
};

// The single manager, created on first use; nullptr after a Shutdown that freed it.
TGLContextManager* ContextManager();

// The list of context classes. The window-system binding built into the library registers its class
// when the context module starts (RegisterPlatformContextClass, on first use of the manager):
// NewPlatformContext, an X11 context where the X display opens, else an EGL one.
void AddContextClass(TGLContextClass contextClass);
void RemoveContextClass(TGLContextClass contextClass);
void RegisterPlatformContextClass(); // defined by the binding
std::unique_ptr<TGLContext> NewPlatformContext();

// The minimum size of each colour channel for a colour bit count (which may include alpha).
int ColorChannelBits(int colorBits);
// Whether the renderer string names one of Mesa's software rasterizers.
bool IsSoftwareRenderer(const std::string& renderer);
// The text of EGLContext when the window system refuses to make a context current.
std::string FormatActivationError(uint32_t code, const std::string& text);

// Raises EOpenGLError with the text of the first pending OpenGL error, after draining the others.
void RaiseOnGLError();
// Drops pending OpenGL errors.
void DrainGLErrors();

} // namespace vantor
