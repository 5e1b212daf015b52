// Cadencers driven by tick messages on the real message loop: pacing with SleepLength while a
// viewer repaints and answers input, errors, the busy guard, the throttle timer and freeing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "platform/gl/XInput.h"
#include "viewer/GLCadencer.h"
#include "viewer/gl/ViewerForm.h"

namespace vantor::test {
namespace {

using testing::PumpFor;
using testing::PumpUntil;
using testing::Xdo;

// Runs the application's loop (as Run does) until the condition holds or the time is up;
// answers the condition. Without tick messages it would wait for the next message: the messages
// are then handled without waiting.
template <class Condition>
bool RunLoopUntil(Condition condition, int milliseconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (AsapHandlerExists())
            Application().HandleMessage();
        else
            PumpFor(1);
    }
    return true;
}

// Runs the loop for a while (to see that something does NOT happen).
void RunLoopFor(int milliseconds) {
    RunLoopUntil([] { return false; }, milliseconds);
}

class CadencerAsapTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application().Initialize();
        Application().OnException = [this](TObject*, const std::exception& e) {
            exceptions.push_back(e.what());
        };
        scene = std::make_unique<TVantor>(nullptr);
    }
    void TearDown() override {
        cadencers.clear();
        EXPECT_FALSE(AsapHandlerExists());
        scene.reset();
        Application().OnException = nullptr;
    }
    TGLCadencer* NewCadencer(int* counter = nullptr) {
        cadencers.push_back(std::make_unique<TGLCadencer>(nullptr));
        TGLCadencer* c = cadencers.back().get();
        if (counter) c->OnProgress = [counter](TObject*, double, double) { ++*counter; };
        return c;
    }

    void Free(TGLCadencer* cadencer) {
        for (auto& c : cadencers)
            if (c.get() == cadencer) c.reset();
    }

    std::unique_ptr<TVantor> scene;
    std::vector<std::unique_ptr<TGLCadencer>> cadencers;
    std::vector<std::string> exceptions;
};

TEST_F(CadencerAsapTest, SleepLength50KeepsStepsApartWhileTheViewerRepaintsAndAnswers) {
    auto form = std::make_unique<ViewerForm>();
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->viewer->Handle()) && form->Frames() > 0; }));

    std::vector<double> deltas;
    int cubeSteps = 0;
    form->cube->SetOnProgress([&](TObject*, double, double) { ++cubeSteps; });
    auto* cadencer = new TGLCadencer(form.get());
    cadencer->SetSleepLength(50);
    cadencer->OnProgress = [&](TObject*, double delta, double) {
        deltas.push_back(delta);
        form->cube->SetTurnAngle(form->cube->TurnAngle() + 10);
    };
    cadencer->SetScene(form->scene);
    ASSERT_TRUE(cadencer->InAsapSchedule());
    ASSERT_TRUE(AsapHandlerExists());
    const int framesBefore = form->Frames();

    // Input sent before the run waits in the server; the ticks let it through, and the viewer
    // draws the turned cube between them. However slow the machine, the loop gets there.
    Xdo("mousemove --window " + std::to_string(form->viewer->Handle()) + " 40 30 click 1");
    ASSERT_TRUE(RunLoopUntil(
        [&] { return deltas.size() >= 6 && form->clicks == 1 && form->Frames() - framesBefore >= 3; }, 30000))
        << deltas.size() << " steps, " << form->clicks << " clicks, " << form->Frames() - framesBefore << " frames";

    // Never faster than the sleep allows (about 20 steps a second at most).
    for (size_t i = 1; i < deltas.size(); ++i) EXPECT_GE(deltas[i], 0.045) << i;
    EXPECT_EQ(cubeSteps, int(deltas.size()));
    EXPECT_FALSE(AsapThrottleTimerRunning());  // time passes while sleeping: never throttled
    form.reset();
    EXPECT_TRUE(exceptions.empty());
}

TEST_F(CadencerAsapTest, OnlyEnabledCadencersWithASceneAreScheduled) {
    int steps = 0;
    TGLCadencer* c = NewCadencer(&steps);
    EXPECT_FALSE(c->InAsapSchedule());
    EXPECT_FALSE(AsapHandlerExists());
    RunLoopFor(50);
    EXPECT_EQ(steps, 0);

    c->SetScene(scene.get());
    EXPECT_TRUE(c->InAsapSchedule());
    ASSERT_TRUE(PumpUntil([&] { return steps > 3; }));
    c->SetEnabled(false);
    EXPECT_FALSE(c->InAsapSchedule());
    EXPECT_FALSE(AsapHandlerExists());
    c->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return steps > 6; }));
    // Another mode leaves the list; the freed scene too.
    c->SetMode(cmManual);
    EXPECT_FALSE(AsapHandlerExists());
    c->SetMode(cmASAP);
    EXPECT_TRUE(c->InAsapSchedule());
    scene.reset();
    EXPECT_EQ(c->Scene(), nullptr);
    EXPECT_FALSE(c->InAsapSchedule());
    const int stepsThen = steps;
    RunLoopFor(30);
    EXPECT_EQ(steps, stepsThen);
}

TEST_F(CadencerAsapTest, AnErrorIsShownAndDisablesOnlyThatCadencer) {
    int good = 0;
    TGLCadencer* failing = NewCadencer();
    failing->OnProgress = [](TObject*, double, double) { throw std::runtime_error("progress failed"); };
    failing->SetScene(scene.get());
    TGLCadencer* working = NewCadencer(&good);
    working->SetScene(scene.get());
    ASSERT_TRUE(PumpUntil([&] { return good > 10; }));
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0], "progress failed");
    EXPECT_FALSE(failing->Enabled());
    EXPECT_TRUE(working->Enabled());
    EXPECT_EQ(failing->TickDepth(), 0);
}

TEST_F(CadencerAsapTest, TickMessagesDuringAPassAreDropped) {
    int firstSteps = 0, nestedInside = 0;
    TGLCadencer* first = NewCadencer(&firstSteps);
    first->SetScene(scene.get());
    TGLCadencer* second = NewCadencer();
    second->SetScene(scene.get());
    // The handler ticks the list from its end: second, then first. A tick message handled
    // while second's step runs must not start a pass that ticks first inside it.
    second->OnProgress = [&](TObject*, double, double) {
        const int before = firstSteps;
        Application().SendMessage(AsapHandlerWindow(), CadencerTickMessage());
        if (firstSteps != before) ++nestedInside;
    };
    ASSERT_TRUE(PumpUntil([&] { return firstSteps > 10; }));
    EXPECT_EQ(nestedInside, 0);
}

TEST_F(CadencerAsapTest, MessagesTooFastStartTheThrottleTimerWhichCarriesOn) {
    int steps = 0;
    TGLCadencer* c = NewCadencer(&steps);
    c->SetScene(scene.get());
    // Messages stamped with the current millisecond, thousands in a row.
    int sent = 0;
    while (!AsapThrottleTimerRunning() && sent < 100000) {
        Application().SendMessage(AsapHandlerWindow(), WM_USER);
        ++sent;
    }
    ASSERT_TRUE(AsapThrottleTimerRunning());
    EXPECT_GT(sent, 5000);
    // While it runs, tick messages are dropped; its first WM_TIMER stops it and goes on ticking.
    const int before = steps;
    Application().SendMessage(AsapHandlerWindow(), CadencerTickMessage());
    EXPECT_EQ(steps, before);
    ASSERT_TRUE(PumpUntil([&] { return !AsapThrottleTimerRunning() && steps > before + 3; }));
}

TEST_F(CadencerAsapTest, ACadencerFreedWhileItsTickProcessesMessages) {
    TGLCadencer* victim = NewCadencer();
    victim->SetSleepLength(0);
    victim->SetScene(scene.get());
    int survivorSteps = 0;
    TGLCadencer* survivor = NewCadencer(&survivorSteps);
    survivor->SetScene(scene.get());
    ASSERT_TRUE(PumpUntil([&] { return survivorSteps > 2; }));
    // A message that frees the victim, handled inside the victim's next tick.
    bool freed = false;
    TMessageWindow killer([&](TMessage&) {
        for (auto& c : cadencers)
            if (c.get() == victim) c.reset();
        freed = true;
    });
    Application().PostMessage(killer.Handle(), WM_USER);
    ASSERT_TRUE(PumpUntil([&] { return freed; }));
    const int then = survivorSteps;
    ASSERT_TRUE(PumpUntil([&] { return survivorSteps > then + 3; }));
    std::erase(cadencers, nullptr);
}

// The misuse is shown like any error of a tick; the freed cadencer is not touched again and the
// other cadencers go on.
TEST_F(CadencerAsapTest, ACadencerFreedInItsOwnProgressIsReportedAndTheOthersGoOn) {
    TGLCadencer* victim = NewCadencer();
    victim->SetScene(scene.get());
    // The handler lives in the victim: it touches nothing of its own once that is freed.
    victim->OnProgress = [this, victim](TObject*, double, double) { Free(victim); };
    int survivorSteps = 0;
    NewCadencer(&survivorSteps)->SetScene(scene.get());
    ASSERT_TRUE(PumpUntil([&] { return survivorSteps > 5; }));
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_THAT(exceptions[0], ::testing::HasSubstr(TGLCadencer::kFreedInCycle));
    std::erase(cadencers, nullptr);
}

// A cadencer read from a form joins the schedule once the whole form is read (its Scene comes
// last, as a reference); writing it leaves out what is at its default.
TEST_F(CadencerAsapTest, ReadFromAFormJoinsOnceLoaded) {
    const char* text =
        "object Form1: TComponent\n"
        "  object GLCadencer1: TGLCadencer\n"
        "    Scene = Vantor1\n"
        "    SleepLength = 50\n"
        "  end\n"
        "  object Vantor1: TVantor\n"
        "  end\n"
        "end\n";
    std::unique_ptr<TComponent> form(ReadComponent(text, nullptr));
    auto* cadencer = dynamic_cast<TGLCadencer*>(form->FindComponent("GLCadencer1"));
    ASSERT_NE(cadencer, nullptr);
    EXPECT_EQ(cadencer->Scene(), form->FindComponent("Vantor1"));
    EXPECT_EQ(cadencer->SleepLength(), 50);
    EXPECT_EQ(cadencer->Mode(), cmASAP);
    EXPECT_TRUE(cadencer->InAsapSchedule());
    const std::string written = WriteComponent(form.get());
    EXPECT_NE(written.find("SleepLength = 50"), std::string::npos) << written;
    EXPECT_EQ(written.find("TimeMultiplier"), std::string::npos) << written;
    EXPECT_EQ(written.find("Mode"), std::string::npos) << written;
    cadencer->SetTimeMultiplier(2);
    EXPECT_NE(WriteComponent(form.get()).find("TimeMultiplier = 2"), std::string::npos);
    form.reset();
    EXPECT_FALSE(AsapHandlerExists());
}

} // namespace
} // namespace vantor::test
