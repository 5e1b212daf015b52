/*
 * Runs a single-threaded X11 message loop behind one application object, created on first use of
 * Application. X events, timerfd timers, a posted queue woken through an eventfd, and coalesced
 * paint requests are drained in turn. Each message goes through the hooks first, then to the
 * target registered for its window handle. Windows without an X window get handles counted up from
 * kFirstMessageHandle. Forms are owned by forms_, form releases are deferred through the posted
 * queue, and handler exceptions go to OnException or a modal error box.
 */
#include "platform/Application.h"

#include "platform/BlockPool.h"
#include "platform/Button.h"
#include "platform/Form.h"
#include "platform/KeptStorage.h"
#include "platform/Label.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vantor {

namespace {

// Message-window handles live far above the X server's resource ids (29 bits).
constexpr XWindow kFirstMessageHandle = XWindow(1) << 40;

} // namespace

uint32_t GetTickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds of the monotonic clock truncated to 32 bits, so the count wraps about every
    // 49.7 days.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

namespace {

TMessage MakeMessage(XWindow window, uint32_t msg, intptr_t wparam = 0, intptr_t lparam = 0) {
    TMessage message;
    message.Window = window;
    message.Msg = msg;
    message.WParam = wparam;
    message.LParam = lparam;
    message.Time = GetTickCount();
    return message;
}

} // namespace

TApplication& Application() {
    static TApplication application;
    return application;
}

// --- Message windows ---------------------------------------------------------------------

TMessageWindow::TMessageWindow(THandler handler)
    : handle_(Application().NewMessageWindowHandle()), handler_(std::move(handler)) {
    Application().RegisterWindow(handle_, this);
}

// Hooks see WM_DESTROY while the handle is still registered. Unregistering then drops its timers,
// queued messages and paints.
TMessageWindow::~TMessageWindow() {
    Application().NotifyDestroy(handle_);
    Application().UnregisterWindow(handle_);
}

void TMessageWindow::WndProc(TMessage& message) {
    if (handler_) handler_(message);
}

// --- Application -------------------------------------------------------------------------

TApplication::TApplication() : next_message_handle_(kFirstMessageHandle) {}

// Forms are freed first, while the timer and event descriptors are still open.
TApplication::~TApplication() {
    DestroyForms();
    for (const Timer& t : timers_) close(t.fd);
    if (event_fd_ >= 0) close(event_fd_);
}

// Repeated calls do nothing. The eventfd is non-blocking, so draining it in ProcessPosted never
// waits.
void TApplication::Initialize() {
    if (initialized_) return;
    XDisplay::Get();
    event_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (event_fd_ < 0) throw Exception("Cannot create the message event");
    initialized_ = true;
}

// The first adopted form becomes the main form. A DoCreate failure is reported, but the form stays
// adopted.
void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    TForm* f = form.get();
    forms_.push_back(std::move(form));
    if (!main_form_) main_form_ = f;
    try {
        f->DoCreate();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

void TApplication::DestroyForms() {
    // Freed last to first; a form's destructor calls FormDestroyed, which takes it out.
    while (!forms_.empty()) {
        // The form is taken out of forms_ before it is freed, so FormDestroyed, called from its
        // destructor, finds no entry of it left.
        std::unique_ptr<TForm> f = std::move(forms_.back());
        forms_.pop_back();
        if (f.get() == main_form_) main_form_ = nullptr;
        f.reset();
    }
    main_form_ = nullptr;
}

void TApplication::FormDestroyed(TForm* form) {
    if (form == main_form_) main_form_ = nullptr;
    // release gives up ownership without freeing. The erase then drops every null entry, including
    // one left by the move in ProcessPosted.
    for (auto& f : forms_)
        if (f.get() == form) f.release();  // it is being freed by whoever holds it now
    forms_.erase(std::remove(forms_.begin(), forms_.end(), nullptr), forms_.end());
}

void TApplication::BeginModal(TWinControl* form) { modal_forms_.push_back(form); }

void TApplication::EndModal(TWinControl* form) {
    modal_forms_.erase(std::remove(modal_forms_.begin(), modal_forms_.end(), form),
                       modal_forms_.end());
}

// Deferred: ProcessPosted frees the form on a later pass, after the handler that asked for it has
// returned.
void TApplication::ReleaseForm(TForm* form) { PostMessage(form->Handle(), CM_RELEASE); }

// Shows and paints the main form before the first message, loops until Terminate, then frees the
// forms.
void TApplication::Run() {
    Initialize();
    if (main_form_) {
        main_form_->Show();
        PaintShownWindows();
    }
    while (!terminated_) HandleMessage();
    DestroyForms();
}

void TApplication::PaintShownWindows() {
    if (terminated_) return;
    // Once the server has handled the map it has sent the exposures (when nothing redirects the
    // map): the windows are painted before any queued message, as a window updated on showing.
    XSync(XDisplay::Get(), False);
    ProcessXEvents();
    ProcessPaints();
}

// Wake makes a blocked WaitForMessages return, so the loop sees terminated_.
void TApplication::Terminate() {
    terminated_ = true;
    Wake();
}

void TApplication::Wake() {
    if (event_fd_ < 0) return;
    // Each write adds one to the eventfd counter and makes it readable; ProcessPosted reads it
    // back to zero. A failed write is ignored.
    uint64_t one = 1;
    ssize_t written = write(event_fd_, &one, sizeof one);
    (void)written;
}

void TApplication::ProcessMessages() {
    Initialize();
    ProcessAvailable();
}

// Handles one pass. OnIdle runs only when nothing was pending; done starts true, and the handler
// may clear it to be called again without blocking.
void TApplication::HandleMessage() {
    Initialize();
    if (ProcessAvailable()) return;
    bool done = true;
    if (OnIdle) {
        try {
            OnIdle(nullptr, done);
        } catch (const std::exception& e) {
            HandleException(e);
        }
    }
    if (done && !terminated_) WaitForMessages();
}

// X events come first, then timers and posted messages. X events are read again to catch what
// those handlers caused, and paints come last to show every change of the pass. Every step runs
// even when an earlier one found work.
bool TApplication::ProcessAvailable() {
    bool any = ProcessXEvents();
    any |= ProcessTimers();
    any |= ProcessPosted();
    any |= ProcessXEvents();
    any |= ProcessPaints();
    return any;
}

bool TApplication::ProcessXEvents() {
    Display* display = XDisplay::Get();
    bool any = false;
    // XPending flushes our requests and reads what the server has sent without blocking.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        TMessage message = MakeMessage(event.xany.window, WM_XEVENT);
        message.Event = &event;
        // Input for a target that refuses it is dropped undispatched. Input for an unregistered
        // window still reaches the hooks.
        if (IsInputEvent(message)) {
            TMessageTarget* target = FindTarget(message.Window);
            if (target && !target->AcceptsInput()) continue;
        }
        DispatchGuarded(message);
        any = true;
    }
    return any;
}

bool TApplication::IsInputEvent(const TMessage& message) const {
    switch (message.Event->type) {
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case KeyPress:
    case KeyRelease:
        return true;
    default:
        return false;
    }
}

bool TApplication::ProcessTimers() {
    if (timers_.empty()) return false;
    std::vector<std::pair<XWindow, uintptr_t>> due;
    for (const Timer& t : timers_) {
        uint64_t expirations = 0;
        // A failed or zero read on the non-blocking descriptor means the timer has not expired.
        if (read(t.fd, &expirations, sizeof expirations) == sizeof expirations && expirations)
            due.emplace_back(t.window, t.id);  // expirations collapse into one WM_TIMER
    }
    for (const auto& [dueWindow, dueId] : due) {
        const XWindow window = dueWindow;  // a lambda may not capture a structured binding (clang)
        const uintptr_t id = dueId;
        // A handler may have killed this timer meanwhile.
        bool alive = std::any_of(timers_.begin(), timers_.end(),
                                 [&](const Timer& t) { return t.window == window && t.id == id; });
        if (!alive) continue;
        TMessage message = MakeMessage(window, WM_TIMER, intptr_t(id));
        DispatchGuarded(message);
    }
    return !due.empty();
}

bool TApplication::ProcessPosted() {
    if (event_fd_ >= 0) {
        uint64_t count;
        // Drains the eventfd counter, so the next poll blocks until another Wake.
        ssize_t got = read(event_fd_, &count, sizeof count);
        (void)got;
    }
    // Only what was queued before this pass: messages posted by handlers wait for the next one,
    // so that input and paints get their turn.
    size_t n = posted_.size();
    for (size_t i = 0; i < n && !posted_.empty(); ++i) {
        TMessage message = posted_.front();
        posted_.pop_front();
        // CM_RELEASE is never dispatched. The form with that handle is taken out of forms_ and
        // freed here; a form already gone leaves nothing to do.
        if (message.Msg == CM_RELEASE) {
            for (auto& f : forms_) {
                if (f && f->Handle() == message.Window) {
                    std::unique_ptr<TForm> dying = std::move(f);
                    FormDestroyed(dying.get());
                    dying.reset();
                    break;
                }
            }
            continue;
        }
        DispatchGuarded(message);
    }
    return n > 0;
}

bool TApplication::ProcessPaints() {
    if (pending_paints_.empty()) return false;
    std::vector<XWindow> paints;
    // Swapped out, so paints scheduled while painting wait for the next pass.
    paints.swap(pending_paints_);
    for (XWindow window : paints) {
        TMessage message = MakeMessage(window, WM_PAINT);
        DispatchGuarded(message);
    }
    return true;
}

void TApplication::Dispatch(TMessage& message) {
    // Hooks may add or remove hooks: walk a copy.
    if (!hooks_.empty()) {
        auto hooks = hooks_;
        for (auto& [id, hook] : hooks) hook(message);
    }
    // Hooks run even when no target is registered for the window.
    if (TMessageTarget* target = FindTarget(message.Window)) target->WndProc(message);
}

// An exception from the handler or from RaisePendingError goes to HandleException, unless
// FailedOnWindowDestroyedOutside accounts for it.
void TApplication::DispatchGuarded(TMessage& message) {
    try {
        Dispatch(message);
        XDisplay::RaisePendingError();
    } catch (const std::exception& e) {
        if (!FailedOnWindowDestroyedOutside(e, message.Window)) HandleException(e);
    }
}

bool TApplication::FailedOnWindowDestroyedOutside(const std::exception& e, XWindow window) const {
    // Still registered: we have not destroyed it ourselves (its DestroyNotify is yet to come).
    const auto ours = [this](XWindow w) { return FindTarget(w) || destroyed_outside_.count(w); };
    // An X request named a window of ours that another client destroyed...
    if (const auto* x = dynamic_cast<const EXError*>(&e); x && ours(x->Resource()) && x->NamesMissingWindow())
        return true;
    // ...or the handler of a message for a control's window failed on its going (a frame cannot
    // bind to a window that is gone). Another client can destroy it at any moment after our last
    // reading of the X events. (Message windows have no X window to lose.)
    const bool control = dynamic_cast<TWinControl*>(FindTarget(window)) || destroyed_outside_.count(window);
    return control && !XDisplay::WindowExists(window);
}

void TApplication::WaitForMessages() {
    Display* display = XDisplay::Get();
    XFlush(display);
    // XFlush reads nothing, and QueuedAlready counts only events already buffered. So events,
    // posted messages or paints left over from a pass make this return before blocking.
    if (XEventsQueued(display, QueuedAlready) > 0 || !posted_.empty() || !pending_paints_.empty())
        return;
    // Nothing to do until the next message: memory kept for the next objects and containers is unused.
    TBlockPool::Trim();
    TKeptStorage::Trim();
    std::vector<pollfd> fds;
    fds.push_back({ConnectionNumber(display), POLLIN, 0});
    fds.push_back({event_fd_, POLLIN, 0});
    for (const Timer& t : timers_) fds.push_back({t.fd, POLLIN, 0});
    // Blocks with no timeout until the X connection, the eventfd or any timer is readable,
    // retrying after signals. The next pass handles whatever is ready.
    while (poll(fds.data(), fds.size(), -1) < 0 && errno == EINTR) {
    }
}

uint32_t TApplication::RegisterWindowMessage(const std::string& name) {
    auto it = registered_.find(name);
    if (it != registered_.end()) return it->second;
    // Numbers are handed out in order of first registration, counting up from 0xC000. A name asked
    // for again gets the number it already has.
    uint32_t number = 0xC000 + uint32_t(registered_.size());
    registered_.emplace(name, number);
    return number;
}

// Fails for an unregistered window. Only a post into an empty queue wakes the loop; a non-empty
// queue already keeps WaitForMessages from blocking.
bool TApplication::PostMessage(XWindow window, uint32_t msg, intptr_t wparam, intptr_t lparam) {
    if (!FindTarget(window)) return false;
    Initialize();
    bool was_empty = posted_.empty();
    posted_.push_back(MakeMessage(window, msg, wparam, lparam));
    if (was_empty) Wake();
    return true;
}

// Dispatches at once and without the guard, so a handler's exception reaches the caller. Result is
// whatever the handler stored.
intptr_t TApplication::SendMessage(XWindow window, uint32_t msg, intptr_t wparam, intptr_t lparam) {
    TMessage message = MakeMessage(window, msg, wparam, lparam);
    Dispatch(message);
    return message.Result;
}

uintptr_t TApplication::SetTimer(XWindow window, uintptr_t id, unsigned milliseconds) {
    if (!FindTarget(window)) return 0;
    Initialize();
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    int fd;
    // A timer already set for this window and id is restarted on its descriptor with the new
    // period.
    if (it != timers_.end()) {
        fd = it->fd;
    } else {
        fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd < 0) return 0;
        timers_.push_back({window, id, fd});
    }
    // A zero it_value would disarm a timerfd, so 0 ms becomes 1. 1500 ms gives 1 s and 500000000
    // ns, used as both the first expiry and the period.
    if (milliseconds == 0) milliseconds = 1;
    itimerspec period{};
    period.it_interval.tv_sec = milliseconds / 1000;
    period.it_interval.tv_nsec = long(milliseconds % 1000) * 1000000L;
    period.it_value = period.it_interval;
    timerfd_settime(fd, 0, &period, nullptr);
    return id;
}

bool TApplication::KillTimer(XWindow window, uintptr_t id) {
    auto it = std::find_if(timers_.begin(), timers_.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers_.end()) return false;
    // The poll set is rebuilt for each wait, so a closed descriptor is not polled again.
    close(it->fd);
    timers_.erase(it);
    return true;
}

int TApplication::AddMessageHook(TMessageHook hook) {
    int id = next_hook_id_++;
    hooks_.emplace_back(id, std::move(hook));
    return id;
}

void TApplication::RemoveMessageHook(int id) {
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(),
                                [id](const auto& h) { return h.first == id; }),
                 hooks_.end());
}

void TApplication::RegisterWindow(XWindow window, TMessageTarget* target) {
    // A later registration for the same handle replaces the earlier target.
    targets_[window] = target;
}

void TApplication::UnregisterWindow(XWindow window) {
    targets_.erase(window);
    // Its timers, queued messages and pending paints go with it.
    for (size_t i = timers_.size(); i-- > 0;)
        if (timers_[i].window == window) KillTimer(window, timers_[i].id);
    // The timer loop above walks backwards because KillTimer erases from timers_. CM_RELEASE stays
    // queued, so a released form is still freed.
    posted_.erase(std::remove_if(posted_.begin(), posted_.end(),
                                 [&](const TMessage& m) {
                                     return m.Window == window && m.Msg != CM_RELEASE;
                                 }),
                  posted_.end());
    pending_paints_.erase(std::remove(pending_paints_.begin(), pending_paints_.end(), window),
                          pending_paints_.end());
}

TMessageTarget* TApplication::FindTarget(XWindow window) const {
    auto it = targets_.find(window);
    return it == targets_.end() ? nullptr : it->second;
}

XWindow TApplication::NewMessageWindowHandle() { return next_message_handle_++; }

void TApplication::SchedulePaint(XWindow window) {
    // A window already waiting is not added again, so it is painted once per pass.
    if (std::find(pending_paints_.begin(), pending_paints_.end(), window) == pending_paints_.end())
        pending_paints_.push_back(window);
}

// Only the hooks see WM_DESTROY; the window's own target is not called. The hooks run on a copy,
// as in Dispatch.
void TApplication::NotifyDestroy(XWindow window) {
    TMessage message = MakeMessage(window, WM_DESTROY);
    auto hooks = hooks_;
    for (auto& [id, hook] : hooks) hook(message);
}

// --- Exception display -------------------------------------------------------------------

void TApplication::HandleException(const std::exception& e) {
    // OnException, when set, replaces the error box entirely.
    if (OnException) {
        OnException(nullptr, e);
        return;
    }
    ShowException(e);
}

XWindow TApplication::ExceptionWindow() const {
    // The innermost error box being shown, or 0 when none is.
    return exception_forms_.empty() ? 0 : exception_forms_.back()->Handle();
}

void TApplication::ShowException(const std::exception& e) {
    std::string text = e.what();
    // Written to standard error first, so the text survives if the box cannot be shown.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    try {
        TForm box;
        box.SetCaption("Error");
        box.SetPosition(poScreenCenter);
        auto* label = new TLabel(&box);
        label->SetParent(&box);
        label->SetCaption(text);
        label->SetBounds(16, 16, 0, 0);
        label->AdjustSize();
        // At least 220 wide: a 300 pixel label gives 332, and the 80 pixel button is centred at
        // (332 - 80) / 2 = 126.
        int width = std::max(220, label->Width() + 32);
        auto* ok = new TButton(&box);
        ok->SetParent(&box);
        ok->SetCaption("OK");
        ok->SetBounds((width - 80) / 2, label->Top() + label->Height() + 16, 80, 28);
        ok->SetModalResult(mrOk);
        box.SetBounds(0, 0, width, ok->Top() + ok->Height() + 16);
        box.SetActiveControl(ok);
        // Listed for ExceptionWindow while modal, and unlisted on every exit before the box is
        // destroyed.
        exception_forms_.push_back(&box);
        try {
            box.ShowModal();
        } catch (...) {
            exception_forms_.pop_back();
            throw;
        }
        exception_forms_.pop_back();
    } catch (const std::exception& nested) {
        // The display itself failed (no X server, ...): standard error has the message.
        std::fprintf(stderr, "(exception display failed: %s)\n", nested.what());
    }
}

} // namespace vantor
