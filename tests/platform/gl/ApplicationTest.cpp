// The message loop: posted and registered messages, message windows, timers, hooks, paints,
// the exception display, X errors, the idle event and termination.

#include <gtest/gtest.h>

#include "XInput.h"

#include "platform/Button.h"
#include "platform/Form.h"

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace vantor {
namespace {

using testing::PumpFor;
using testing::PumpUntil;
using testing::Xdo;

// Shows form with one child control of type C that it owns and holds.
template <class C>
C* ShowWithChild(TForm& form) {
    // The form gets its size before the child is placed and before Show, so the child at 10,10
    // with size 50 by 50 lies inside the form's 200 by 150 area from the first mapping on; the
    // test only uses the returned pointer while the form lives.
    form.SetBounds(20, 20, 200, 150);
    auto* control = new C(&form);
    control->SetParent(&form);
    control->SetBounds(10, 10, 50, 50);
    form.Show();
    return control;
}

// XGetWindowAttributes waits for the server's answer, so an X error for a destroyed window has
// arrived before it returns; the trap takes that error instead of letting it end the test, and
// Failed tells the two cases apart.
bool WindowExists(XWindow window) {
    XErrorTrap trap;
    XWindowAttributes a;
    XGetWindowAttributes(XDisplay::Get(), window, &a);
    return !trap.Failed();
}

TEST(Application, RegisteredMessageNumbers) {
    uint32_t tick = Application().RegisterWindowMessage("TickGLCadencer");
    EXPECT_GE(tick, 0xC000u);
    // A second registration of a name must give back the number it got the first time, not a new
    // one, since both sides compare against that number.
    EXPECT_EQ(Application().RegisterWindowMessage("TickGLCadencer"), tick);
    uint32_t other = Application().RegisterWindowMessage("SomethingElse");
    EXPECT_GE(other, 0xC000u);
    EXPECT_NE(other, tick);
}

TEST(Application, PostedMessagesArriveInOrderWithTheirTimeStamps) {
    std::vector<TMessage> received;
    TMessageWindow window([&](TMessage& m) { received.push_back(m); });
    // Time must be the tick at posting, not at handling: it has to lie between this reading and
    // the one taken right after the three posts, before ProcessMessages runs.
    uint32_t before = GetTickCount();
    for (intptr_t i = 1; i <= 3; ++i) EXPECT_TRUE(Application().PostMessage(window.Handle(), WM_USER, i, -i));
    uint32_t after = GetTickCount();
    EXPECT_TRUE(received.empty()) << "posting never handles at once";
    // One pass delivers all three in posting order, so message i carries WParam i+1 and LParam
    // -(i+1).
    Application().ProcessMessages();
    ASSERT_EQ(received.size(), 3u);
    for (intptr_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received[size_t(i)].Msg, uint32_t(WM_USER));
        EXPECT_EQ(received[size_t(i)].Window, window.Handle());
        EXPECT_EQ(received[size_t(i)].WParam, i + 1);
        EXPECT_EQ(received[size_t(i)].LParam, -(i + 1));
        EXPECT_GE(received[size_t(i)].Time, before);
        EXPECT_LE(received[size_t(i)].Time, after);
    }

    // Messages still queued for a window that goes are dropped; posting to it fails.
    XWindow gone;
    {
        TMessageWindow doomed([&](TMessage& m) { received.push_back(m); });
        gone = doomed.Handle();
        // The message is still queued when doomed goes out of scope at the brace below and its
        // window is destroyed.
        Application().PostMessage(gone, WM_USER);
    }
    EXPECT_FALSE(Application().PostMessage(gone, WM_USER));
    received.clear();
    // Both handlers push into received, so an empty vector shows the queued message for the
    // destroyed window reached no one.
    Application().ProcessMessages();
    EXPECT_TRUE(received.empty());
}

TEST(Application, AMessagePostedByItsHandlerWaitsForTheNextPass) {
    int count = 0;
    TMessageWindow* self = nullptr;
    TMessageWindow window([&](TMessage&) {
        ++count;
        Application().PostMessage(self->Handle(), WM_USER);
    });
    // The lambda cannot name window in its own initializer, so it reads self, which is set here
    // before any message can arrive.
    self = &window;
    Application().PostMessage(window.Handle(), WM_USER);
    // The handler reposts on every call; if a pass also handled what was posted during it, this
    // call would never return. A count of 1 shows a pass stops at what was queued when it began.
    Application().ProcessMessages();
    EXPECT_EQ(count, 1);
    Application().ProcessMessages();
    EXPECT_EQ(count, 2);
}

TEST(Application, OneMillisecondTimerRepeatsUntilKilled) {
    int ticks = 0;
    uintptr_t id_seen = 0;
    TMessageWindow window([&](TMessage& m) {
        if (m.Msg == WM_TIMER) {
            ++ticks;
            id_seen = uintptr_t(m.WParam);
        }
    });
    // SetTimer returns the timer's id on success, here 1, with an interval of 1 ms.
    EXPECT_EQ(Application().SetTimer(window.Handle(), 1, 1), 1u);
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 10; }));
    EXPECT_EQ(id_seen, 1u);
    EXPECT_TRUE(Application().KillTimer(window.Handle(), 1));
    // A second kill of the same id finds no timer and returns false.
    EXPECT_FALSE(Application().KillTimer(window.Handle(), 1));
    int at_kill = ticks;
    // No tick may arrive in 30 ms after the kill, so a WM_TIMER that was already queued must not
    // be delivered either.
    PumpFor(30);
    EXPECT_EQ(ticks, at_kill);
    // Setting a timer on a handle that is not a window fails with 0.
    EXPECT_EQ(Application().SetTimer(XWindow(12345), 1, 1), 0u) << "no such window";
}

class PaintCounter : public TWinControl {
public:
    using TWinControl::TWinControl;
    int paints = 0;

protected:
    void Paint(TCanvas& canvas) override {
        // The count goes up before the base Paint so each paint is counted even if the base draws
        // nothing.
        ++paints;
        TWinControl::Paint(canvas);
    }
};

TEST(Application, ProcessMessagesPaintsOnceForManyInvalidations) {
    TForm form;
    auto* control = ShowWithChild<PaintCounter>(form);
    ASSERT_TRUE(PumpUntil([&] { return control->paints > 0; }));
    // Waiting 30 ms more after the first paint lets the paints caused by mapping finish before
    // counting starts from zero.
    PumpFor(30);
    control->paints = 0;
    // Two invalidations before one pass must merge into a single paint.
    control->Invalidate();
    control->Invalidate();
    Application().ProcessMessages();
    EXPECT_EQ(control->paints, 1);
    Application().ProcessMessages();  // nothing pending: returns at once
    EXPECT_EQ(control->paints, 1);
    control->Hide();
    // Invalidating a hidden control schedules no paint.
    control->Invalidate();
    Application().ProcessMessages();
    EXPECT_EQ(control->paints, 1) << "hidden controls are not painted";
}

TEST(Application, HooksSeeMessagesFirstAndDestructionBeforeTheWindowGoes) {
    std::vector<std::string> order;
    TMessageWindow window([&](TMessage&) { order.push_back("window"); });
    auto form = std::make_unique<TForm>();
    form->SetBounds(40, 40, 200, 150);
    auto* child = new TWinControl(form.get());
    child->SetParent(form.get());
    child->SetBounds(5, 5, 20, 20);
    form->Show();
    // The handles are read now because form.reset() below destroys the objects that hold them.
    XWindow form_window = form->Handle(), child_window = child->Handle();

    bool child_alive_at_destroy = false;
    int destroys_of_form = 0;
    bool saw_x_event = false;
    // The hook sees every message of the application: messages posted to window, X events wrapped
    // as WM_XEVENT and WM_DESTROY. At WM_DESTROY it asks the server whether both windows still
    // exist, which shows the notice comes before the X windows are destroyed.
    int hook = Application().AddMessageHook([&](TMessage& m) {
        if (m.Window == window.Handle()) order.push_back("hook");
        if (m.Msg == WM_XEVENT && m.Window == form_window) saw_x_event = true;
        if (m.Msg == WM_DESTROY && m.Window == form_window) {
            ++destroys_of_form;
            child_alive_at_destroy = WindowExists(child_window) && WindowExists(form_window);
        }
    });
    Application().PostMessage(window.Handle(), WM_USER);
    Application().ProcessMessages();
    // The hook runs before the window's own handler for the same message.
    EXPECT_EQ(order, (std::vector<std::string>{"hook", "window"}));
    // Once the form is mapped, its X events come through the hook too.
    ASSERT_TRUE(PumpUntil([&] { return saw_x_event; }));

    // Freeing the form sends WM_DESTROY for it exactly once, while it and its child still exist,
    // and afterwards the form's X window is gone.
    form.reset();
    EXPECT_EQ(destroys_of_form, 1);
    EXPECT_TRUE(child_alive_at_destroy);
    EXPECT_FALSE(WindowExists(form_window));

    // After removal the hook is no longer called, so only the window's handler records.
    Application().RemoveMessageHook(hook);
    order.clear();
    Application().PostMessage(window.Handle(), WM_USER);
    Application().ProcessMessages();
    EXPECT_EQ(order, (std::vector<std::string>{"window"}));
}

TEST(Application, XErrorsBecomeExceptions) {
    Display* display = XDisplay::Get();
    {
        XErrorTrap trap;
        XMapWindow(display, XWindow(0x1F00001));  // nobody's window
        EXPECT_TRUE(trap.Failed());
        EXPECT_EQ(trap.ErrorCode(), BadWindow);
        EXPECT_NE(trap.Message().find("BadWindow"), std::string::npos) << trap.Message();
        // Check throws EXError for a trap that has seen an error.
        EXPECT_THROW(trap.Check("Mapping"), EXError);
    }
    // A failure is seen whether or not an answered request follows it, and also after an earlier
    // check of the same trap found nothing.
    {
        XErrorTrap trap;
        XMapWindow(display, XWindow(0x1F00001));
        XWindow root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        // XGetGeometry waits for an answer, so the BadWindow arrives while it runs; the trap must
        // still record it.
        XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border, &depth);
        EXPECT_EQ(trap.ErrorCode(), BadWindow);
        EXPECT_TRUE(trap.Failed());
    }
    {
        XErrorTrap trap;
        // Failed is asked here before the failing request, then again after it with no request
        // between that waits for an answer, so Failed has to reach the server itself to see the
        // error.
        EXPECT_FALSE(trap.Failed());
        XMapWindow(display, XWindow(0x1F00001));
        EXPECT_TRUE(trap.Failed());
    }
    // Outside a trap, an error made by a handler reaches the exception handler.
    std::string caught;
    Application().OnException = [&](TObject*, const std::exception& e) { caught = e.what(); };
    // XSync makes the error arrive inside the handler; outside a trap it becomes an exception that
    // the message loop hands to OnException.
    TMessageWindow window([&](TMessage&) { XMapWindow(display, XWindow(0x1F00001)); XSync(display, False); });
    Application().PostMessage(window.Handle(), WM_USER);
    Application().ProcessMessages();
    Application().OnException = nullptr;
    EXPECT_NE(caught.find("BadWindow"), std::string::npos) << caught;
    EXPECT_NO_THROW(XDisplay::Sync());  // nothing left over
}

TEST(Application, ExceptionDisplayShowsTheMessageAndTheProgramGoesOn) {
    std::vector<intptr_t> handled;
    // Only the message with WParam 1 throws; the second message shows handling goes on after the
    // box closes.
    TMessageWindow failing([&](TMessage& m) {
        handled.push_back(m.WParam);
        if (m.WParam == 1) throw Exception("Something went wrong");
    });
    // While the modal box is up, a timer (served by the box's own loop) presses Enter on it.
    std::string shown_caption;
    // Timer 7 fires every 20 ms, so the box's own loop must serve timers for this to run. It waits
    // until the box is mapped and viewable, then kills its own timer so Return is pressed only
    // once, and reads the box's title.
    TMessageWindow closer([&](TMessage& m) {
        if (m.Msg != WM_TIMER) return;
        XWindow box = Application().ExceptionWindow();
        XWindowAttributes a;
        if (!box || !XGetWindowAttributes(XDisplay::Get(), box, &a) || a.map_state != IsViewable) return;
        Application().KillTimer(m.Window, 7);
        char* name = nullptr;
        if (XFetchName(XDisplay::Get(), box, &name) && name) {
            shown_caption = name;
            XFree(name);
        }
        Xdo("key Return");
    });
    Application().SetTimer(closer.Handle(), 7, 20);

    ::testing::internal::CaptureStderr();
    Application().PostMessage(failing.Handle(), WM_USER, 1);
    Application().PostMessage(failing.Handle(), WM_USER, 2);
    ASSERT_TRUE(PumpUntil([&] { return handled.size() == 2; }, 5000));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Something went wrong"), std::string::npos);
    EXPECT_EQ(shown_caption, "Error");
    // Once Return has closed the box, no exception window is left.
    EXPECT_EQ(Application().ExceptionWindow(), 0u);
    EXPECT_EQ(handled, (std::vector<intptr_t>{1, 2}));
}

// A control whose handler of WM_USER fails, as a frame fails on a window that is gone.
class FailingControl : public TWinControl {
public:
    using TWinControl::TWinControl;
    std::function<void(TMessage&)> before;  // runs first
    int handled = 0;

protected:
    void WndProc(TMessage& message) override {
        // Only WM_USER is taken over; every other message goes to the base so the control is still
        // created, shown and destroyed as usual.
        if (message.Msg != WM_USER) return TWinControl::WndProc(message);
        ++handled;
        // before runs between the start of handling and the throw, which is where a test destroys
        // the window.
        if (before) before(message);
        throw Exception("Context activation failed");
    }
};

// Another client may destroy a window of ours between our reading of the X events and the
// handling of a message for it: a handler that fails then failed on the window's going, which
// its DestroyNotify, on its way, deals with. Only that failure goes unreported.
TEST(Application, AHandlerFailingOnAWindowAnotherClientDestroyedMeanwhileIsNotReported) {
    std::vector<std::string> reported;
    Application().OnException = [&](TObject*, const std::exception& e) { reported.push_back(e.what()); };
    // A second connection to the same display acts as the other client: its destruction of our
    // window reaches us only as a DestroyNotify.
    Display* other = XOpenDisplay(DisplayString(XDisplay::Get()));
    ASSERT_NE(other, nullptr);
    TForm form;
    auto* control = ShowWithChild<FailingControl>(form);
    ASSERT_TRUE(PumpUntil([&] { return control->HandleAllocated(); }));
    const XWindow window = control->Handle();

    // The first failure happens on a live window, so it must be reported.
    Application().PostMessage(window, WM_USER);
    ASSERT_TRUE(PumpUntil([&] { return control->handled == 1; }));
    EXPECT_EQ(reported, std::vector<std::string>{"Context activation failed"}) << "a live window";

    control->before = [&](TMessage&) {
        // XSync makes sure the window is gone on the server before the handler throws.
        XDestroyWindow(other, window);
        XSync(other, False);
    };
    Application().PostMessage(window, WM_USER);
    // The control loses its handle once the DestroyNotify for the window has been handled.
    ASSERT_TRUE(PumpUntil([&] { return !control->HandleAllocated(); }));
    EXPECT_EQ(control->handled, 2);
    // The report count stays at 1: the failure on the destroyed window was not passed to
    // OnException.
    EXPECT_EQ(reported.size(), 1u) << reported.back();
    XCloseDisplay(other);
    Application().OnException = nullptr;
}

// Runs last: Run ends the application's loop for good.
TEST(Application, RunIdlesUntilTheMainFormClosesAndFreesIt) {
    bool created = false, destroyed = false, child_destroyed = false, owned_destroyed = false;
    struct Child : PaintCounter {
        using PaintCounter::PaintCounter;
        bool* flag = nullptr;
        ~Child() override { *flag = true; }
    };
    struct Owned : TComponent {  // a non-visual component of the form, as a scene is
        using TComponent::TComponent;
        bool* flag = nullptr;
        ~Owned() override { *flag = true; }
    };
    // OnCreate runs once CreateForm has the form complete.
    struct CreatingForm : TForm {
        // OnCreate is set in the constructor; CreateForm calls it only after construction has
        // finished, so created is true as soon as CreateForm returns.
        explicit CreatingForm(bool* created) { OnCreate = [created](TObject*) { *created = true; }; }
    };
    // The first form made by CreateForm becomes the main form.
    auto* main = Application().CreateForm<CreatingForm>(&created);
    EXPECT_TRUE(created);
    EXPECT_EQ(Application().MainForm(), main);
    main->SetBounds(60, 60, 200, 100);
    auto* child = new Child(main);
    child->SetParent(main);
    child->SetBounds(10, 10, 50, 50);
    child->flag = &child_destroyed;
    (new Owned(main))->flag = &owned_destroyed;
    main->OnDestroy = [&](TObject*) { destroyed = true; };

    // Showing the main form paints it before any message that was queued already is handled.
    int paints_before_queued = -1;
    // This message is queued before Run; by the time it is handled the child must have been
    // painted exactly once.
    TMessageWindow queued([&](TMessage&) { paints_before_queued = child->paints; });
    Application().PostMessage(queued.Handle(), WM_USER);

    int idles = 0;
    Application().OnIdle = [&](TObject*, bool& done) {
        ++idles;
        // With done false the loop calls OnIdle again without waiting for a message; the 50th call
        // closes the main form, which ends Run.
        done = false;  // keep calling without waiting
        if (idles == 50) main->Close();
    };
    Application().Run();
    Application().OnIdle = nullptr;
    EXPECT_GE(idles, 50);
    EXPECT_EQ(paints_before_queued, 1);
    // After Run the application stays terminated, and the main form has been freed together with
    // its child and the component it owns.
    EXPECT_TRUE(Application().Terminated());
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(child_destroyed);
    EXPECT_TRUE(owned_destroyed);
    EXPECT_EQ(Application().MainForm(), nullptr);
}

} // namespace
} // namespace vantor
