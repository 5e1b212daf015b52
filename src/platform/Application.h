#pragma once
// The application object: the message loop over the X connection, our own posted messages,
// registered message numbers, message-only windows, timers, message hooks, the idle event and the
// exception display.

#include "platform/XDisplay.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vantor {

class TForm;
class TObject;
class TWinControl;

// Message numbers. X events reach hooks and windows as WM_XEVENT with the event attached;
// registered numbers start at 0xC000.
enum : uint32_t {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_PAINT = 0x000F,
    WM_ERASEBKGND = 0x0014,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,
    WM_XEVENT = 0x7F00,
    CM_RELEASE = 0xB000,
};

// WM_SIZE's WParam for a plain (restored) size.
inline constexpr intptr_t SIZE_RESTORED = 0;

struct TMessage {
    XWindow Window = 0;
    uint32_t Msg = WM_NULL;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    uint32_t Time = 0;              // tick count (ms) when the message was posted or received
    const XEvent* Event = nullptr;  // the X event, for WM_XEVENT
    intptr_t Result = 0;
};

// Something that owns a window handle and handles the messages that arrive at it.
class TMessageTarget {
public:
    virtual ~TMessageTarget() = default;
    virtual void WndProc(TMessage& message) = 0;
    // Input is not delivered to windows of forms disabled by a modal form.
    virtual bool AcceptsInput() const { return true; }
};

// A window that only receives messages: posted messages and timers, no X window behind it.
class TMessageWindow : public TMessageTarget {
public:
    using THandler = std::function<void(TMessage&)>;
    explicit TMessageWindow(THandler handler);
    ~TMessageWindow() override;
    TMessageWindow(const TMessageWindow&) = delete;
    TMessageWindow& operator=(const TMessageWindow&) = delete;

    XWindow Handle() const { return handle_; }
    void WndProc(TMessage& message) override;

private:
    XWindow handle_;
    THandler handler_;
};

using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;
using TMessageHook = std::function<void(TMessage& message)>;

// Milliseconds of the monotonic clock, wrapping at 2^32: the clock of message time stamps.
uint32_t GetTickCount();

class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Opens the display. Safe to call more than once.
    void Initialize();

    // Creates a form owned by the application; the first one becomes the main form. The form's
    // OnCreate runs once it is complete.
    template <class T, class... Args>
    T* CreateForm(Args&&... args) {
        auto form = std::make_unique<T>(std::forward<Args>(args)...);
        T* result = form.get();
        AdoptForm(std::move(form));
        return result;
    }
    TForm* MainForm() const { return main_form_; }

    // Shows the main form and handles messages until Terminate; then frees the forms.
    void Run();
    // Handles every message that is pending (input, timers, posted messages, paints) and
    // returns without waiting.
    void ProcessMessages();
    // Handles what is pending; when nothing was, runs the idle event and, unless the idle
    // handler asked for more calls, waits for the next message.
    void HandleMessage();
    void Terminate();
    bool Terminated() const { return terminated_; }

    TIdleEvent OnIdle;
    TExceptionEvent OnException;
    // OnException when set, else ShowException. The program goes on.
    void HandleException(const std::exception& e);
    // The message on standard error and in a small modal window with an OK button.
    void ShowException(const std::exception& e);
    // The window of the exception display while it is shown, else 0.
    XWindow ExceptionWindow() const;

    // Same name, same number; numbers start at 0xC000.
    uint32_t RegisterWindowMessage(const std::string& name);
    // Queues a message behind those already posted; false when no such window exists.
    bool PostMessage(XWindow window, uint32_t msg, intptr_t wparam = 0, intptr_t lparam = 0);
    // Handles a message at once and returns its result (hooks see it first).
    intptr_t SendMessage(XWindow window, uint32_t msg, intptr_t wparam = 0, intptr_t lparam = 0);
    // A repeating timer whose WM_TIMER (WParam = id) arrives at the window; setting an existing
    // id restarts it. Answers the id, 0 when the window does not exist.
    uintptr_t SetTimer(XWindow window, uintptr_t id, unsigned milliseconds);
    bool KillTimer(XWindow window, uintptr_t id);

    // Hooks see every message before it is dispatched, including X events and the WM_DESTROY
    // that is sent while a window and its children still exist.
    int AddMessageHook(TMessageHook hook);
    void RemoveMessageHook(int id);

    // Window registry, used by windows and message windows themselves.
    void RegisterWindow(XWindow window, TMessageTarget* target);
    void UnregisterWindow(XWindow window);
    TMessageTarget* FindTarget(XWindow window) const;
    XWindow NewMessageWindowHandle();
    // Schedules a WM_PAINT for the window; paints are coalesced and handled after input.
    void SchedulePaint(XWindow window);
    // Tells the hooks that the window is being destroyed (before it goes).
    void NotifyDestroy(XWindow window);
    // Another client destroyed the window: requests we made on it before we learned of that
    // fail, and those errors are dropped rather than shown.
    void NoteDestroyedOutside(XWindow window) { destroyed_outside_.insert(window); }
    // Frees a form later, from the message loop.
    void ReleaseForm(TForm* form);
    // Removes the form from the application's forms without freeing it (it is being freed).
    void FormDestroyed(TForm* form);
    // While a modal form is shown, only its windows get input.
    void BeginModal(TWinControl* form);
    void EndModal(TWinControl* form);
    TWinControl* ModalForm() const { return modal_forms_.empty() ? nullptr : modal_forms_.back(); }

private:
    struct Timer {
        XWindow window;
        uintptr_t id;
        int fd;
    };

    void AdoptForm(std::unique_ptr<TForm> form);
    bool ProcessAvailable();
    bool ProcessXEvents();
    bool ProcessTimers();
    bool ProcessPosted();
    bool ProcessPaints();
    // Paints what showing the main form has exposed, without waiting for queued messages.
    void PaintShownWindows();
    void Dispatch(TMessage& message);
    void DispatchGuarded(TMessage& message);
    // Whether a handler failed because another client destroyed one of our windows: an X request
    // named it, or the message was for it.
    bool FailedOnWindowDestroyedOutside(const std::exception& e, XWindow window) const;
    bool IsInputEvent(const TMessage& message) const;
    void WaitForMessages();
    // Wakes a loop waiting in WaitForMessages.
    void Wake();
    void DestroyForms();

    bool initialized_ = false;
    bool terminated_ = false;
    int event_fd_ = -1;
    TForm* main_form_ = nullptr;
    std::vector<std::unique_ptr<TForm>> forms_;
    std::deque<TMessage> posted_;
    std::vector<Timer> timers_;
    std::vector<XWindow> pending_paints_;
    std::unordered_map<XWindow, TMessageTarget*> targets_;
    std::unordered_set<XWindow> destroyed_outside_;
    std::map<std::string, uint32_t> registered_;
    std::vector<std::pair<int, TMessageHook>> hooks_;
    int next_hook_id_ = 1;
    XWindow next_message_handle_;
    std::vector<TForm*> exception_forms_;
    std::vector<TWinControl*> modal_forms_;
};

// The process's application object.
TApplication& Application();

} // namespace vantor
