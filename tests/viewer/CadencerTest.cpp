// Cadencer cycles driven by an external clock: step sizes, limits, pausing, the idle schedule and
// re-entry.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/Application.h"
#include "scene/Vantor.h"
#include "viewer/GLCadencer.h"

using namespace vantor;

namespace {

struct Step {
    double deltaTime, newTime;
};

// A scene with one object that records the steps it is handed, and a manual cadencer on an
// external clock whose time 0 is the cadencer's origin.
class CadencerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new TVantor(nullptr);
        object = scene->ObjectRoot()->AppendNewChild<TGLBaseSceneObject>();
        object->SetOnProgress([this](TObject*, double d, double t) { sceneSteps.push_back({d, t}); });
        cadencer = new TGLCadencer(nullptr);
        cadencer->SetMode(cmManual);
        cadencer->SetTimeReference(cmExternal);
        base = cadencer->TimeOrigin();
        cadencer->SetScene(scene);
        cadencer->OnProgress = [this](TObject*, double d, double t) { events.push_back({d, t}); };
    }
    void TearDown() override {
        delete cadencer;
        delete scene;
    }
    // Sets the external clock to t seconds after the origin.
    void Clock(double t) { cadencer->SetCurrentTime(base + t); }
    void TickAt(double t) {
        Clock(t);
        cadencer->Tick();
    }
    void FreeCadencer() {
        delete cadencer;
        cadencer = nullptr;
    }
    void Clear() {
        sceneSteps.clear();
        events.clear();
    }

    TVantor* scene = nullptr;
    TGLBaseSceneObject* object = nullptr;
    TGLCadencer* cadencer = nullptr;
    double base = 0;
    std::vector<Step> sceneSteps, events;
};

TEST_F(CadencerTest, ConstructionDefaults) {
    TGLCadencer c(nullptr);
    EXPECT_EQ(c.Mode(), cmASAP);
    EXPECT_TRUE(c.Enabled());
    EXPECT_EQ(c.TimeReference(), cmPerformanceCounter);
    EXPECT_EQ(c.TimeMultiplier(), 1.0);
    EXPECT_EQ(c.SleepLength(), -1);
    EXPECT_EQ(c.LastStepTime(), 0.0);
    // Without a scene a cmASAP cadencer is not scheduled.
    EXPECT_FALSE(c.InAsapSchedule());
    EXPECT_FALSE(AsapHandlerExists());
    // The performance clock runs in seconds.
    double a = c.ReadClock();
    EXPECT_GT(a, 0);
    EXPECT_LT(c.ReadClock() - a, 1.0);
}

TEST_F(CadencerTest, DefaultsMakeOneStepOfTheElapsedTime) {
    TickAt(0.25);
    TickAt(0.75);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NEAR(events[0].deltaTime, 0.25, 1e-9);
    EXPECT_NEAR(events[1].deltaTime, 0.5, 1e-9);
    EXPECT_NEAR(events[1].newTime, 0.75, 1e-9);
    ASSERT_EQ(sceneSteps.size(), 2u);
    EXPECT_NEAR(sceneSteps[1].newTime, 0.75, 1e-9);
    // The clock did not move: OnProgress once with 0, the scene is not advanced.
    Clear();
    TickAt(0.75);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].deltaTime, 0.0, 1e-9);
    EXPECT_TRUE(sceneSteps.empty());
}

TEST_F(CadencerTest, FixedDeltaTimeHandsOutWholeStepsAndKeepsTheRest) {
    cadencer->SetFixedDeltaTime(0.1);
    TickAt(0.35);
    ASSERT_EQ(events.size(), 3u);
    ASSERT_EQ(sceneSteps.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(events[i].deltaTime, 0.1, 1e-9);
        EXPECT_NEAR(events[i].newTime, 0.35, 1e-9);  // the cycle's time in every iteration
        EXPECT_NEAR(sceneSteps[i].newTime, 0.1 * (i + 1), 1e-9);  // the running step time
    }
    EXPECT_NEAR(cadencer->LastStepTime(), 0.3, 1e-9);
    // Below one step: nothing; the 0.05 left over joins the next cycle.
    Clear();
    TickAt(0.38);
    EXPECT_TRUE(events.empty());
    TickAt(0.47);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(cadencer->LastStepTime(), 0.4, 1e-9);
}

TEST_F(CadencerTest, MaxDeltaTimeClampsAndDropsTheExcess) {
    cadencer->SetMaxDeltaTime(0.2);
    TickAt(1.0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].deltaTime, 0.2, 1e-9);
    EXPECT_NEAR(events[0].newTime, 0.2, 1e-9);
    // The next cycle measures from the clamped time: the 0.8 is lost.
    Clear();
    TickAt(1.1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].deltaTime, 0.1, 1e-9);
    EXPECT_NEAR(events[0].newTime, 0.3, 1e-9);
}

TEST_F(CadencerTest, MinDeltaTimeLetsShortCyclesAccumulate) {
    cadencer->SetMinDeltaTime(0.05);
    TickAt(0.02);
    TickAt(0.04);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(cadencer->LastStepTime(), 0.0);
    TickAt(0.06);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].deltaTime, 0.06, 1e-9);
}

TEST_F(CadencerTest, MultiplierZeroPausesAndResumesWithoutAJump) {
    TickAt(1.0);
    Clock(1.0);
    cadencer->SetTimeMultiplier(0);
    EXPECT_FALSE(cadencer->Enabled());
    Clear();
    TickAt(3.0);
    EXPECT_TRUE(events.empty());
    Clock(3.0);
    cadencer->SetTimeMultiplier(2);
    EXPECT_TRUE(cadencer->Enabled());
    EXPECT_EQ(cadencer->TimeMultiplier(), 2.0);
    // Produced time goes on from 1.0, now twice as fast.
    TickAt(4.0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].deltaTime, 2.0, 1e-9);
    EXPECT_NEAR(events[0].newTime, 3.0, 1e-9);
    // A change between two non-zero multipliers also keeps the produced time continuous.
    Clock(4.0);
    cadencer->SetTimeMultiplier(0.5);
    Clear();
    TickAt(6.0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].newTime, 4.0, 1e-9);
}

TEST_F(CadencerTest, TimeSpentDisabledDoesNotCount) {
    TickAt(1.0);
    Clock(1.0);
    cadencer->SetEnabled(false);
    Clear();
    TickAt(2.0);
    EXPECT_TRUE(events.empty());
    Clock(4.0);
    cadencer->SetEnabled(true);
    TickAt(4.5);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NEAR(events[0].deltaTime, 0.5, 1e-9);
    EXPECT_NEAR(events[0].newTime, 1.5, 1e-9);
}

TEST_F(CadencerTest, TimeReferenceChangeIsNotCompensated) {
    TickAt(1.0);
    cadencer->SetTimeReference(cmPerformanceCounter);
    EXPECT_EQ(cadencer->TimeOrigin(), base);
    cadencer->SetTimeReference(cmRTC);
    // The date-time clock counts from the end of the 19th century: far beyond the origin.
    EXPECT_GT(cadencer->ComputeTime(), 3.0e9);
}

TEST_F(CadencerTest, SceneErrorsLeaveTheDepthRestored) {
    object->SetOnProgress([](TObject*, double, double) { throw std::runtime_error("boom"); });
    Clock(1.0);
    EXPECT_THROW(cadencer->Tick(), std::runtime_error);
    EXPECT_EQ(cadencer->TickDepth(), 0);
    // A tick called from inside the scene's progress returns at once; one from OnProgress runs.
    int inner = 0;
    object->SetOnProgress([&](TObject*, double, double) {
        EXPECT_LT(cadencer->TickDepth(), 0);
        cadencer->Tick();
    });
    cadencer->OnProgress = [&](TObject*, double, double) {
        if (++inner == 1) {
            Clock(3.0);
            cadencer->Tick();
        }
    };
    TickAt(2.0);
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(cadencer->TickDepth(), 0);
}

TEST_F(CadencerTest, FreedSceneIsDropped) {
    delete scene;
    scene = nullptr;
    EXPECT_EQ(cadencer->Scene(), nullptr);
    TickAt(1.0);
    EXPECT_EQ(events.size(), 1u);  // OnProgress still fires without a scene
}

TEST_F(CadencerTest, IdleModeReplacesTheIdleHandlerAndClearsItWhenLeaving) {
    TGLCadencer second(nullptr);
    second.SetMode(cmManual);
    second.SetTimeReference(cmExternal);
    second.SetScene(scene);
    int secondTicks = 0;
    second.OnProgress = [&](TObject*, double, double) { ++secondTicks; };

    cadencer->SetMode(cmApplicationIdle);
    ASSERT_TRUE(Application().OnIdle);
    second.SetMode(cmApplicationIdle);
    bool done = true;
    second.SetCurrentTime(second.TimeOrigin() + 1.0);
    Application().OnIdle(nullptr, done);
    EXPECT_FALSE(done);
    EXPECT_EQ(secondTicks, 1);
    EXPECT_TRUE(events.empty());

    // Disabling either one clears the idle event, whoever installed it.
    Clock(1.0);
    cadencer->SetEnabled(false);
    EXPECT_FALSE(Application().OnIdle);
    cadencer->SetEnabled(true);
    ASSERT_TRUE(Application().OnIdle);
    Clear();
    Clock(2.0);
    Application().OnIdle(nullptr, done);
    EXPECT_EQ(events.size(), 1u);
    second.SetMode(cmManual);
    EXPECT_FALSE(Application().OnIdle);
    cadencer->SetMode(cmManual);
}

// Freeing the cadencer inside its own cycle is reported by the Tick that was running, without
// touching the freed cadencer (AddressSanitizer sees every access) and without terminating.
TEST_F(CadencerTest, FreedInsideItsOwnCycleIsReportedByTheTick) {
    // The handler lives in the cadencer: it touches nothing of its own once that is freed.
    const TGLProgressEvent freeIt = [this](TObject*, double, double) { FreeCadencer(); };
    struct Row {
        const char* name;
        std::function<void()> arrange;
    };
    const Row rows[] = {
        {"in its OnProgress", [&] { cadencer->OnProgress = freeIt; }},
        {"in the progress of an object of its scene", [&] { object->SetOnProgress(freeIt); }},
        {"in a Tick called from its OnProgress",
         [&] {
             cadencer->OnProgress = [this, calls = 0](TObject*, double, double) mutable {
                 if (++calls == 2) return FreeCadencer();
                 Clock(2.0);
                 cadencer->Tick();
             };
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!cadencer) {
            cadencer = new TGLCadencer(nullptr);
            cadencer->SetMode(cmManual);
            cadencer->SetTimeReference(cmExternal);
            base = cadencer->TimeOrigin();
            cadencer->SetScene(scene);
        }
        object->SetOnProgress(nullptr);
        row.arrange();
        Clock(1.0);
        try {
            cadencer->Tick();
            ADD_FAILURE() << "no error";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Text(), TGLCadencer::kFreedInCycle);
            EXPECT_EQ(e.Unit(), kGLCadencerUnit);
        }
        EXPECT_EQ(cadencer, nullptr);
    }
}

} // namespace
