/*
 * Tracks OpenGL rendering contexts, the object names created in them, and the manager that
 * registers every context for the process. One module-level pointer records which context is
 * current. Each context counts nested MakeCurrent calls in depth_ and switches the platform
 * context only when the count moves between 0 and 1. A handle takes the context that is active
 * when its name is created as its owner and joins that owner's handle list. ReleaseName deletes
 * the name there, using TSuspendedContext to switch contexts when needed, while ReleaseContext
 * passes movable handles to a sharing context before destroying the platform context.
 */
#include "context/GLContext.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>

namespace vantor {

namespace {

constexpr const char* kUnit = "GLContext";

// A function-local static, so the pointer is zero-initialized on first use before any context
// constructor or destructor reads it.
TGLContext*& Active() {
    static TGLContext* active = nullptr;
    return active;
}

// Holds the lazily created manager and the registered context classes; its destructor runs at
// static destruction and asks the manager to shut down, which frees it only if no context is still
// registered.
struct TModuleState {
    TGLContextManager* manager = nullptr;
    bool started = false;
    std::vector<TGLContextClass> classes;

    ~TModuleState() {
        if (manager) manager->Shutdown();
    }
};

TModuleState& Module() {
    static TModuleState state;
    return state;
}

// Removes only the first matching pointer; an item that is not in the list is ignored.
template <typename T> void Erase(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

template <typename T> bool Contains(const std::vector<T*>& list, T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Releases every pending activation of the current context and returns it with its depth, so that
// a context switch for a deletion or release can restore it exactly.
struct TSuspendedContext {
    TGLContext* context = nullptr;
    int32_t depth = 0;

    // Drops the active context to depth 0 and records that depth, unless it is except, which stays
    // current. Example: active at depth 3 gives depth 3 after three ReleaseCurrent calls.
    static TSuspendedContext Suspend(TGLContext* except) {
        TSuspendedContext s;
        TGLContext* active = ActiveGLContext();
        if (active && active != except) {
            s.context = active;
            s.depth = active->ActivationDepth();
            active->SetCurrentState(false);
        }
        return s;
    }

    // Repeats MakeCurrent depth times, and only the first call reaches the platform, so no other
    // context may be current then; with nothing recorded the loop does nothing.
    void Resume() {
        for (int32_t i = 0; context && i < depth; ++i) context->MakeCurrent();
    }
};

} // namespace

TGLContext* ActiveGLContext() { return Active(); }

// ---- handles -----------------------------------------------------------------------------------

TGLContextHandle::~TGLContextHandle() {
    // Only reached with a name when a derived class did not release it: at least forget it.
    if (owner_) Erase(owner_->handles_, this);
}

// A zero name from CreateGLName counts as failure and leaves the handle unowned and out of any
// context's list.
void TGLContextHandle::AllocateName() {
    Assert(name_ == 0, kUnit, "AllocateName: the handle already holds a name");
    Assert(ActiveGLContext() != nullptr, kUnit, "AllocateName: no active context");
    name_ = CreateGLName();
    if (name_ != 0) {
        owner_ = ActiveGLContext();
        owner_->handles_.push_back(this);
    }
}

void TGLContextHandle::ReleaseName() {
    if (name_ == 0) return;
    TGLContext* owner = owner_;
    if (owner) Erase(owner->handles_, this);
    TGLContext* active = ActiveGLContext();
    // Deletes in place when the handle has no owner, its owner is current, or its owner is in the
    // current context's share group, whose members share names.
    if (!owner || owner == active || (active && Contains(active->ShareGroup(), owner))) {
        DeleteGLName();
    } else {
        // Otherwise the current context is parked, the owner is made current for the deletion, and
        // the parked context is then restored.
        TSuspendedContext previous = TSuspendedContext::Suspend(owner);
        owner->MakeCurrent();
        try {
            DeleteGLName();
        } catch (...) {
            owner->ReleaseCurrent();
            previous.Resume();
            name_ = 0;
            owner_ = nullptr;
            throw;
        }
        owner->ReleaseCurrent();
        previous.Resume();
    }
    name_ = 0;
    owner_ = nullptr;
}

// Unlike ReleaseName, this neither switches contexts nor leaves the owner's list; ReleaseContext
// clears that list itself afterwards.
void TGLContextHandle::DiscardName() {
    if (name_ == 0) return;
    DeleteGLName();
    name_ = 0;
    owner_ = nullptr;
}

// ReleaseName can throw before it empties the handle (for example from MakeCurrent), so the catch
// repeats the cleanup.
void TGLContextHandle::ReleaseNameQuietly() noexcept {
    try {
        ReleaseName();
    } catch (...) {
        // A destructor cannot report; the name is gone from the handle either way.
        if (owner_) Erase(owner_->handles_, this);
        name_ = 0;
        owner_ = nullptr;
    }
}

uint32_t TGLListHandle::CreateGLName() { return glGenLists(1); }

void TGLListHandle::DeleteGLName() {
    // Pending errors are drained first so that RaiseOnGLError reports only what the delete caused.
    DrainGLErrors();
    glDeleteLists(GLName(), 1);
    RaiseOnGLError();
}

uint32_t TGLTextureHandle::CreateGLName() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

void TGLTextureHandle::DeleteGLName() {
    glGetError();
    GLuint name = GLName();
    // Names that are not texture objects in the current context are not passed to
    // glDeleteTextures.
    if (glIsTexture(name)) glDeleteTextures(1, &name);
    RaiseOnGLError();
}

uint32_t TGLVirtualHandle::CreateGLName() {
    uint32_t name = 0;
    // With no OnCreateName handler the name stays 0, so AllocateName leaves the handle empty.
    if (OnCreateName) OnCreateName(*this, name);
    return name;
}

void TGLVirtualHandle::DeleteGLName() {
    DrainGLErrors();
    uint32_t name = GLName();
    // The handler gets a copy of the name by reference; changing it does not change the handle.
    if (OnDeleteName) OnDeleteName(*this, name);
    RaiseOnGLError();
}

// ---- contexts ----------------------------------------------------------------------------------

TGLContext::TGLContext() { ContextManager()->AddContext(this); }

TGLContext::~TGLContext() {
    // The derived destructor has released the platform context (ReleaseContextQuietly).
    for (TGLContextHandle* handle : handles_) handle->owner_ = nullptr;
    if (Active() == this) Active() = nullptr;
    TGLContextManager* manager = ContextManager();
    if (manager) {
        try {
            // A destructor cannot report, so an EGLContext from RemoveContext is dropped.
            manager->RemoveContext(this);
        } catch (const EGLContext&) {
        }
        // The manager was shut down while contexts remained: the last one frees it.
        if (manager->Terminated() && manager->ContextTotal() == 0) manager->Shutdown();
    }
}

void TGLContext::CheckNotInUse() const {
    if (IsInUse()) throw EGLContext("Cannot alter an active context");
}

void TGLContext::SetColorBitCount(int32_t v) { CheckNotInUse(); color_bits_ = v; }
void TGLContext::SetAlphaBitCount(int32_t v) { CheckNotInUse(); alpha_bits_ = v; }
void TGLContext::SetDepthBitCount(int32_t v) { CheckNotInUse(); depth_bits_ = v; }
void TGLContext::SetStencilBitCount(int32_t v) { CheckNotInUse(); stencil_bits_ = v; }
void TGLContext::SetAccumBitCount(int32_t v) { CheckNotInUse(); accum_bits_ = v; }
void TGLContext::SetAuxBufferCount(int32_t v) { CheckNotInUse(); aux_buffers_ = v; }
void TGLContext::SetAntialias(TGLAntiAliasing v) { CheckNotInUse(); antialias_ = v; }
void TGLContext::SetContextFlags(TGLContextFlags v) { CheckNotInUse(); flags_ = v; }

// The context lists itself in its own share group, and its owner manager counts one more live
// OpenGL context; ReleaseContext undoes both.
void TGLContext::AfterCreate() {
    share_group_.push_back(this);
    if (manager_) manager_->NoteContextCreated(this);
}

void TGLContext::CreateForDevice(TGLDevice outputDevice) {
    if (HasPlatformContext()) throw EGLContext("Context already created");
    // Reset before PlatformCreate so the binding can set the kind through SetRasterizerKind; if
    // creation throws, AfterCreate is skipped.
    rasterizer_ = rkUnknown;
    PlatformCreate(outputDevice);
    AfterCreate();
}

void TGLContext::CreateOffscreen(TGLDevice outputDevice, int width, int height) {
    if (HasPlatformContext()) throw EGLContext("Context already created");
    rasterizer_ = rkUnknown;
    PlatformCreateOffscreen(outputDevice, width, height);
    AfterCreate();
}

// Appends other and then overwrites every member's list with this one, so other's earlier members
// are not merged in. Example: A{A} and B{B}; A.JoinShareGroup(B) gives A{A,B} and B{A,B}.
void TGLContext::JoinShareGroup(TGLContext* other) {
    if (!HasPlatformContext()) throw EGLContext("Context not created");
    if (Contains(share_group_, other)) return;
    PlatformShareLists(other);
    share_group_.push_back(other);
    SyncShareGroup();
}

void TGLContext::SyncShareGroup() {
    for (TGLContext* member : share_group_)
        if (member != this) member->share_group_ = share_group_;
}

void TGLContext::ForgetInOtherGroups() {
    // Groups are copied, not merged, so a context may be known to contexts outside its own group;
    // none of them may keep it once it is gone.
    TGLContextManager* registry = ContextManager();
    if (!registry) return;
    // The registry stays locked until UnlockContexts; the mutex is not recursive, so no locking
    // manager call may be made in between.
    const std::vector<TGLContext*>& all = registry->LockContexts();
    for (TGLContext* other : all) Erase(other->share_group_, this);
    registry->UnlockContexts();
}

// Returns the first member other than this in insertion order, or nullptr when the context is
// alone or released.
TGLContext* TGLContext::FirstSharingContext() const {
    for (TGLContext* member : share_group_)
        if (member != this) return member;
    return nullptr;
}

// Only the outermost call activates the platform context. Example: three MakeCurrent calls need
// three ReleaseCurrent calls before PlatformDeactivate runs.
void TGLContext::MakeCurrent() {
    if (depth_ == 0) {
        if (!HasPlatformContext()) throw EGLContext("Context not created");
        Assert(Active() == nullptr || Active() == this, kUnit,
               "MakeCurrent: another context is current");
        PlatformActivate();
        // Set only after PlatformActivate succeeds, so a failed activation leaves neither the
        // active pointer nor depth_ changed.
        Active() = this;
    } else {
        Assert(Active() == this, kUnit, "MakeCurrent: another context was made current");
    }
    ++depth_;
}

void TGLContext::ReleaseCurrent() {
    Assert(Active() == this, kUnit, "ReleaseCurrent: the context is not the active one");
    // Decremented before the checks, so an unbalanced call leaves depth_ negative with the context
    // still marked active; ReleaseContext and ReleaseContextQuietly reset that.
    --depth_;
    if (depth_ == 0) {
        if (!HasPlatformContext()) throw EGLContext("Context not created");
        PlatformDeactivate();
        Active() = nullptr;
    }
    if (depth_ < 0) throw EGLContext("Unbalanced context activations");
}

bool TGLContext::SetCurrentState(bool wanted) {
    // Moves one activation at a time: wanting true at depth 0 takes one MakeCurrent, wanting false
    // at depth 3 takes three ReleaseCurrent calls.
    while (IsInUse() != wanted) {
        if (wanted)
            MakeCurrent();
        else
            ReleaseCurrent();
    }
    return IsInUse();
}

void TGLContext::ReleaseContext() {
    // After an unbalanced release the context may still be marked active at depth 0 or below:
    // start from a clean activation.
    if (Active() == this && depth_ <= 0) {
        depth_ = 0;
        Active() = nullptr;
    }
    // Passing this keeps the context current at its own depth if it already is; any other current
    // context is parked.
    TSuspendedContext previous = TSuspendedContext::Suspend(this);
    try {
        releasing_ = true;
        MakeCurrent();
        releasing_ = false;
    } catch (...) {
        releasing_ = false;
        previous.Resume();
        throw;
    }
    try {
        TGLContext* heir = FirstSharingContext();
        // Walks the handles newest first; movable ones join the heir's list, others are deleted
        // here while this context is current.
        for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) {
            TGLContextHandle* handle = *it;
            if (heir && handle->CanMoveToSharingContext()) {
                heir->handles_.push_back(handle);
                handle->owner_ = heir;
            } else {
                handle->DiscardName();
            }
        }
        handles_.clear();
        // Leaves the share group: removes itself, pushes the shortened list to the remaining
        // members, and then purges itself from every other registered context's copy.
        if (manager_) manager_->NoteContextDestroyed(this);
        Erase(share_group_, this);
        SyncShareGroup();
        share_group_.clear();
        ForgetInOtherGroups();
        // Drops every activation, including any held by the caller, before PlatformDestroy.
        SetCurrentState(false);
        PlatformDestroy();
    } catch (...) {
        // Whatever failed, this context must not stay current over the restored one.
        if (Active() == this) {
            try {
                SetCurrentState(false);
            } catch (...) {
                Active() = nullptr;
                depth_ = 0;
            }
        }
        previous.Resume();
        rasterizer_ = rkUnknown;
        throw;
    }
    previous.Resume();
    rasterizer_ = rkUnknown;
}

void TGLContext::ReleaseContextQuietly() noexcept {
    try {
        // The release is skipped when no platform context exists; either way the context ends
        // inactive at depth 0.
        if (HasPlatformContext()) ReleaseContext();
    } catch (...) {
        // A destructor cannot report; whatever failed, the context is given up.
    }
    if (Active() == this) Active() = nullptr;
    depth_ = 0;
}

// ---- shared by the window-system bindings ------------------------------------------------------

int ColorChannelBits(int colorBits) {
    // Example: 32 gives 8, 16 gives 5, 12 gives 4, 64 gives 16.
    if (colorBits >= 128) return 32;
    if (colorBits >= 64) return 16;
    if (colorBits >= 24) return 8;
    if (colorBits >= 15) return 5;
    return colorBits / 3;
}

bool IsSoftwareRenderer(const std::string& renderer) {
    // A case-sensitive substring match against each name.
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (renderer.find(name) != std::string::npos) return true;
    return false;
}

std::string FormatActivationError(uint32_t code, const std::string& text) {
    char buffer[32];
    // The code is written in hexadecimal without a prefix, so 255 appears as FF.
    std::snprintf(buffer, sizeof buffer, "%X", code);
    return "Context activation failed: " + std::string(buffer) + ", " + text;
}

// ---- manager -----------------------------------------------------------------------------------

TGLContextManager* ContextManager() {
    TModuleState& m = Module();
    // started is set once, so after Shutdown frees the manager later calls return nullptr instead
    // of creating a new one.
    if (!m.started) {
        m.started = true;
        m.manager = new TGLContextManager;
        RegisterPlatformContextClass();
    }
    return m.manager;
}

void AddContextClass(TGLContextClass contextClass) {
    auto& classes = Module().classes;
    // Duplicates are ignored, whereas RemoveContextClass removes every occurrence.
    if (std::find(classes.begin(), classes.end(), contextClass) == classes.end())
        classes.push_back(contextClass);
}

void RemoveContextClass(TGLContextClass contextClass) {
    auto& classes = Module().classes;
    classes.erase(std::remove(classes.begin(), classes.end(), contextClass), classes.end());
}

std::unique_ptr<TGLContext> TGLContextManager::NewContext() {
    if (Module().classes.empty()) return nullptr;
    // Only the first registered class is used; the owner set here is the manager that receives the
    // created and destroyed counts.
    std::unique_ptr<TGLContext> context = Module().classes.front()();
    context->SetOwnerManager(this);
    return context;
}

const std::vector<TGLContext*>& TGLContextManager::LockContexts() {
    // Returns with lock_ held; every call must be paired with UnlockContexts.
    lock_.lock();
    return contexts_;
}

void TGLContextManager::UnlockContexts() { lock_.unlock(); }

int TGLContextManager::ContextTotal() {
    std::lock_guard guard(lock_);
    return int(contexts_.size());
}

void TGLContextManager::AddContext(TGLContext* context) {
    std::lock_guard guard(lock_);
    // Registering the same context twice throws, and so does removing one that is not registered.
    if (Contains(contexts_, context)) throw EGLContext("Invalid context registration");
    contexts_.push_back(context);
}

void TGLContextManager::RemoveContext(TGLContext* context) {
    std::lock_guard guard(lock_);
    if (!Contains(contexts_, context)) throw EGLContext("Invalid context registration");
    Erase(contexts_, context);
}

void TGLContextManager::NoteContextCreated(TGLContext*) {
    std::lock_guard guard(lock_);
    ++created_;
}

void TGLContextManager::NoteContextDestroyed(TGLContext*) {
    std::lock_guard guard(lock_);
    --created_;
}

int TGLContextManager::CreatedContextCount() {
    std::lock_guard guard(lock_);
    return created_;
}

void TGLContextManager::Shutdown() {
    terminated_ = true;
    // With contexts left, the manager stays allocated with terminated_ set, and the last
    // TGLContext destructor calls Shutdown again; after a freeing call this must not be touched.
    if (ContextTotal() == 0) {
        TModuleState& m = Module();
        if (m.manager == this) m.manager = nullptr;
        delete this;
    }
}

// ---- OpenGL errors -----------------------------------------------------------------------------

void RaiseOnGLError() {
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) return;
    // Only the first error is reported; up to seven more pending errors are read and dropped.
    for (int i = 0; i < 7 && glGetError() != GL_NO_ERROR; ++i) {
    }
    const GLubyte* text = gluErrorString(e);
    throw EOpenGLError(text ? reinterpret_cast<const char*>(text) : "OpenGL error");
}

void DrainGLErrors() {
    // Stops at the first GL_NO_ERROR or after seven reads.
    for (int i = 0; i < 7 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace vantor
