// Inertia, acceleration and damping driven by a manual cadencer, their copies and their stream data.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "scene/Vantor.h"
#include "viewer/GLBehaviours.h"
#include "viewer/GLCadencer.h"

using namespace vantor;

namespace {

// A scene with one object, stepped by a manual cadencer on an external clock.
class BehavioursTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new TVantor(&form);
        scene->SetName("Scene");
        object = new TVantorObject(&form);
        object->SetName("Obj");
        scene->ObjectRoot()->AppendChild(object);
        cadencer = new TGLCadencer(&form);
        cadencer->SetMode(cmManual);
        cadencer->SetTimeReference(cmExternal);
        cadencer->SetScene(scene);
        origin = cadencer->TimeOrigin();
    }
    // One progress step of dt seconds.
    void Step(double dt) {
        now += dt;
        cadencer->SetCurrentTime(origin + now);
        cadencer->Tick();
    }

    TComponent form{nullptr};
    TVantor* scene = nullptr;
    TVantorObject* object = nullptr;
    TGLCadencer* cadencer = nullptr;
    double origin = 0, now = 0;
};

void ExpectVec(const TVec4& v, TVec4 expected, float tolerance) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
    EXPECT_NEAR(v.w, expected.w, tolerance);
}

} // namespace

TEST(Damping, DampSpeedIntegratesTheLawInSubStepsOfAHundredth) {
    struct Row {
        const char* name;
        float constant, linear, quadratic;
        double dt, speed, expected;
    };
    const Row rows[] = {
        {"no law", 0, 0, 0, 5.0, 3.0, 3.0},
        // 0.025 s is three sub-steps of 0.01, 0.01 and 0.005.
        {"constant", 2, 0, 0, 0.025, 1.0, 1.0 - 2 * 0.025},
        {"linear", 0, 4, 0, 0.025, 1.0, 0.96 * 0.96 * 0.98},
        {"quadratic", 0, 0, 10, 0.02, 2.0, 1.6 - 1.6 * 1.6 * 0.1},
        {"nothing in no time", 5, 5, 5, 0.0, 2.0, 2.0},
        {"used up", 10, 0, 0, 1.0, 1.0, 0.0},
        // One sub-step takes 1 to -2 and a second would take it back to 4: it rests instead.
        {"steep law overshoots", 0, 300, 0, 0.02, 1.0, 0.0},
        {"large step", 0, 1, 0, 100.0, 1.0, std::pow(0.99, 10000)},
        {"endless step", 0, 0, 1, INFINITY, 1.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TGLDamping d(nullptr);
        d.SetDamping(row.constant, row.linear, row.quadratic);
        EXPECT_NEAR(d.DampSpeed(row.dt, row.speed), row.expected, 1e-9 + 1e-6 * row.expected);
    }
}

TEST(Damping, AssignsOnlyFromADamping) {
    TGLDamping a(nullptr), b(nullptr);
    a.SetDamping(1, 2, 3);
    b.Assign(&a);
    EXPECT_EQ(b.Constant(), 1);
    EXPECT_EQ(b.Linear(), 2);
    EXPECT_EQ(b.Quadratic(), 3);
    TGLCoordinates c(nullptr, {0, 0, 0, 0}, ckDirection);
    EXPECT_THROW(b.Assign(&c), EConvertError);
}

TEST_F(BehavioursTest, WithoutDampingSpeedsStayAndTheObjectMovesBySpeedTimesTime) {
    auto* inertia = new TGLBInertia(&object->Behaviours());
    inertia->TranslationSpeed()->SetAsDirection(1, -2, 0.5f);
    inertia->SetTurnSpeed(10);
    inertia->SetRollSpeed(-20);
    inertia->SetPitchSpeed(30);
    // Steps of 0.02, 0.03, 0.04, 0.01, ...: twelve rounds of 0.1, then 0.02 and 0.03.
    for (int i = 1; i <= 50; ++i) Step(0.01 * (i % 4 + 1));
    const double total = 1.25;
    ExpectVec(inertia->TranslationSpeed()->Value(), {1, -2, 0.5f, 0}, 0);
    const float t = static_cast<float>(total);
    ExpectVec(object->Position()->Value(), {t, -2 * t, 0.5f * t, 1}, 1e-4f);
    EXPECT_NEAR(object->TurnAngle(), 10 * total, 1e-3);
    EXPECT_NEAR(object->RollAngle(), -20 * total, 1e-3);
    EXPECT_NEAR(object->PitchAngle(), 30 * total, 1e-3);

    // Disabled damping leaves the speeds alone whatever the law.
    inertia->RotationDamping()->SetConstant(1000);
    inertia->TranslationDamping()->SetConstant(1000);
    inertia->SetDampingEnabled(false);
    Step(0.5);
    EXPECT_EQ(inertia->TurnSpeed(), 10);
    ExpectVec(inertia->TranslationSpeed()->Value(), {1, -2, 0.5f, 0}, 0);
    ExpectVec(object->Position()->Value(), {t + 0.5f, -2 * t - 1, 0.5f * t + 0.25f, 1}, 1e-4f);
}

TEST_F(BehavioursTest, ConstantDampingBringsTranslationToRestAlongItsDirection) {
    // Speed 4 along (3, 4, 0)/5, slowed by 2 per second: rests after 2 s, 4 units further on.
    auto* inertia = new TGLBInertia(&object->Behaviours());
    inertia->TranslationSpeed()->SetAsDirection(2.4f, 3.2f, 0);
    inertia->TranslationDamping()->SetConstant(2);
    for (int i = 0; i < 300; ++i) Step(0.01);
    ExpectVec(inertia->TranslationSpeed()->Value(), {0, 0, 0, 0}, 0);
    // Each step moves by the speed at its end: the distance falls short of 4 by 4 * 0.01 / 2.
    const float travelled = 4 - 0.02f;
    ExpectVec(object->Position()->Value(), {travelled * 0.6f, travelled * 0.8f, 0, 1}, 2e-3f);
    const TVec4 rest = object->Position()->Value();
    Step(1);
    ExpectVec(object->Position()->Value(), rest, 0);
}

// An inertia at rest writes nothing: its object's matrices stay valid step after step, while a
// speed on any axis changes them.
TEST_F(BehavioursTest, AnInertiaAtRestLeavesItsObjectUnchanged) {
    auto* inertia = new TGLBInertia(&object->Behaviours());
    inertia->TranslationDamping()->SetConstant(1);
    struct Row {
        const char* name;
        void (*move)(TGLBInertia&);
        bool moves;
    };
    const Row rows[] = {
        {"at rest", [](TGLBInertia&) {}, false},
        {"sliding", [](TGLBInertia& i) { i.TranslationSpeed()->SetAsDirection(0, 0, 0.5f); }, true},
        {"turning", [](TGLBInertia& i) { i.SetTurnSpeed(3); }, true},
        {"rolling", [](TGLBInertia& i) { i.SetRollSpeed(-3); }, true},
        {"pitching", [](TGLBInertia& i) { i.SetPitchSpeed(3); }, true},
    };
    auto stop = [inertia] {
        inertia->TranslationSpeed()->SetAsDirection(0, 0, 0);
        inertia->SetTurnSpeed(0);
        inertia->SetRollSpeed(0);
        inertia->SetPitchSpeed(0);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        stop();
        row.move(*inertia);
        object->LocalTransform();
        Step(0.01);
        EXPECT_EQ(object->ChangeFlags().Contains(cfLocal), row.moves);
    }
    // Damped to rest, it stops writing too.
    stop();
    inertia->TranslationSpeed()->SetAsDirection(0, 0, 0.005f);
    Step(0.01);
    ASSERT_TRUE(Vec4IsZero3(inertia->TranslationSpeed()->Value()));
    object->LocalTransform();
    for (int i = 0; i < 3; ++i) Step(0.01);
    EXPECT_FALSE(object->ChangeFlags().Contains(cfLocal));
}

// Under s' = -2s a speed of 90 degrees a second is 90 e^(-2t) after t seconds, and the object has
// turned by 45 (1 - e^(-2t)) degrees; the sub-steps of a hundredth come within a few per cent.
TEST_F(BehavioursTest, LinearDampingSpinsDownExponentiallyWithoutTurningRound) {
    auto* inertia = new TGLBInertia(&object->Behaviours());
    inertia->SetTurnSpeed(90);
    inertia->SetRollSpeed(-90);
    inertia->RotationDamping()->SetLinear(2);
    for (int i = 1; i <= 1000; ++i) {
        Step(0.02);
        ASSERT_GE(inertia->TurnSpeed(), 0);
        ASSERT_LE(inertia->RollSpeed(), 0);
        if (i == 25) {
            SCOPED_TRACE("after half a second");
            EXPECT_NEAR(inertia->TurnSpeed(), 90 * std::exp(-1.0), 0.02 * 90 * std::exp(-1.0));
            EXPECT_NEAR(object->TurnAngle(), 45 * (1 - std::exp(-1.0)), 0.05 * 45 * (1 - std::exp(-1.0)));
        }
    }
    // After 20 s: e^(-40) of the speed is left, and the turn has come to 45 degrees.
    EXPECT_NEAR(inertia->TurnSpeed(), 0, 1e-6);
    EXPECT_NEAR(object->TurnAngle(), 45, 0.05 * 45);
    EXPECT_NEAR(object->RollAngle(), -45, 0.05 * 45);

    // A law that overshoots in one step stops the speed at exactly 0.
    inertia->SetPitchSpeed(-5);
    inertia->RotationDamping()->SetDamping(0, 300, 0);
    Step(0.02);
    EXPECT_EQ(inertia->PitchSpeed(), 0.0f);
}

TEST_F(BehavioursTest, LargeStepsRestOrMoveInOne) {
    auto* inertia = new TGLBInertia(&object->Behaviours());
    inertia->TranslationSpeed()->SetAsDirection(0, 0, 3);
    inertia->TranslationDamping()->SetQuadratic(1);
    inertia->SetTurnSpeed(100);
    inertia->RotationDamping()->SetConstant(5);
    Step(1000);
    // Speed 3 under s' = -s^2 is 1 / (1/3 + 1000) after 1000 s.
    EXPECT_NEAR(inertia->TranslationSpeed()->Z(), 1 / (1.0 / 3 + 1000), 1e-5);
    EXPECT_NEAR(object->Position()->Z(), 1000 * inertia->TranslationSpeed()->Z(), 1e-3);
    EXPECT_EQ(inertia->TurnSpeed(), 0);
    EXPECT_EQ(object->TurnAngle(), 0);
}

TEST_F(BehavioursTest, AccelerationFeedsTheFirstInertiaOrCreatesOne) {
    auto* gravity = new TGLBAcceleration(&object->Behaviours());
    gravity->Acceleration()->SetAsDirection(0, -9.8f, 0);
    gravity->Advance({0.5, 0.5});
    ASSERT_EQ(object->Behaviours().Count(), 2);
    auto* inertia = dynamic_cast<TGLBInertia*>(object->Behaviours().Items(1));
    ASSERT_NE(inertia, nullptr);
    ExpectVec(inertia->TranslationSpeed()->Value(), {0, -4.9f, 0, 0}, 1e-6f);
    EXPECT_EQ(InertiaOf(object->Behaviours()), inertia);

    // A second acceleration feeds the same inertia. Items run in list order: gravity speeds the
    // inertia up before it moves the object, the wind after, so the wind acts one step later.
    auto* wind = new TGLBAcceleration(&object->Behaviours());
    wind->Acceleration()->SetAsDirection(1, 0, 0);
    inertia->TranslationSpeed()->SetValue({0, 0, 0, 0});
    for (int i = 0; i < 100; ++i) Step(0.01);
    // Step i moves by gravity's 9.8 i dt, and by the wind's (i - 1) dt: after n = 100 steps of
    // dt = 0.01, y = -9.8 dt^2 n (n + 1) / 2 = -4.949 and x = dt^2 n (n - 1) / 2 = 0.495.
    const double y = -4.949, x = 0.495;
    EXPECT_EQ(object->Behaviours().Count(), 3);
    ExpectVec(inertia->TranslationSpeed()->Value(), {1, -9.8f, 0, 0}, 1e-4f);
    EXPECT_NEAR(object->Position()->Y(), y, 1e-3);
    EXPECT_NEAR(object->Position()->X(), x, 1e-4);
}

TEST(Behaviours, ClassOperationsAndCopies) {
    EXPECT_EQ(TGLBInertia::ItemTitle(), "Simple Inertia");
    EXPECT_EQ(TGLBInertia::ItemDescription(), "A simple translation and rotation inertia");
    EXPECT_TRUE(TGLBInertia::SingleInstance());
    EXPECT_EQ(TGLBAcceleration::ItemTitle(), "Simple Acceleration");
    EXPECT_EQ(TGLBAcceleration::ItemDescription(), "A simple and constant acceleration");
    EXPECT_FALSE(TGLBAcceleration::SingleInstance());

    TGLBInertia fresh;
    EXPECT_EQ(fresh.Mass(), 1);
    EXPECT_TRUE(fresh.DampingEnabled());
    EXPECT_EQ(fresh.TranslationSpeed()->Kind(), ckDirection);

    TGLBInertia a, b;
    a.SetMass(3);
    a.TranslationSpeed()->SetAsDirection(1, 2, 3);
    a.SetTurnSpeed(4);
    a.SetRollSpeed(5);
    a.SetPitchSpeed(6);
    a.SetDampingEnabled(false);
    a.TranslationDamping()->SetDamping(7, 8, 9);
    a.RotationDamping()->SetDamping(10, 11, 12);
    b.Assign(&a);
    EXPECT_EQ(b.Mass(), 3);
    ExpectVec(b.TranslationSpeed()->Value(), {1, 2, 3, 0}, 0);
    EXPECT_EQ(b.TurnSpeed(), 4);
    EXPECT_EQ(b.RollSpeed(), 5);
    EXPECT_EQ(b.PitchSpeed(), 6);
    EXPECT_FALSE(b.DampingEnabled());
    EXPECT_EQ(b.TranslationDamping()->Quadratic(), 9);
    EXPECT_EQ(b.RotationDamping()->Constant(), 10);

    // Between behaviours of different classes nothing of their own is copied, and nothing fails.
    TGLBAcceleration acc;
    acc.Acceleration()->SetAsDirection(0, 1, 0);
    EXPECT_NO_THROW(b.Assign(&acc));
    EXPECT_EQ(b.Mass(), 3);
    EXPECT_NO_THROW(acc.Assign(&a));
    ExpectVec(acc.Acceleration()->Value(), {0, 1, 0, 0}, 0);
    TGLBAcceleration acc2;
    acc2.Assign(&acc);
    ExpectVec(acc2.Acceleration()->Value(), {0, 1, 0, 0}, 0);
}

TEST_F(BehavioursTest, FormRoundTripKeepsEveryValue) {
    auto* inertia = new TGLBInertia(&object->Behaviours());
    inertia->SetMass(2.5f);
    inertia->TranslationSpeed()->SetAsDirection(0.1f, -0.2f, 0.3f);
    inertia->SetTurnSpeed(1.5f);
    inertia->SetRollSpeed(-2.5f);
    inertia->SetPitchSpeed(3.5f);
    inertia->SetDampingEnabled(false);
    inertia->RotationDamping()->SetDamping(0.25f, 0.5f, 0.75f);
    auto* acc = new TGLBAcceleration(&object->Behaviours());
    acc->Acceleration()->SetAsDirection(0, -9.8f, 0);

    std::unique_ptr<TComponent> again(ReadComponent(WriteComponent(&form), nullptr));
    auto* o2 = dynamic_cast<TGLBaseSceneObject*>(again->FindComponent("Obj"));
    ASSERT_NE(o2, nullptr);
    ASSERT_EQ(o2->Behaviours().Count(), 2);
    auto* i2 = dynamic_cast<TGLBInertia*>(o2->Behaviours().Items(0));
    auto* a2 = dynamic_cast<TGLBAcceleration*>(o2->Behaviours().Items(1));
    ASSERT_NE(i2, nullptr);
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(i2->OwnerBaseSceneObject(), o2);
    EXPECT_EQ(i2->Mass(), 2.5f);
    ExpectVec(i2->TranslationSpeed()->Value(), {0.1f, -0.2f, 0.3f, 0}, 0);
    EXPECT_EQ(i2->TurnSpeed(), 1.5f);
    EXPECT_EQ(i2->RollSpeed(), -2.5f);
    EXPECT_EQ(i2->PitchSpeed(), 3.5f);
    EXPECT_FALSE(i2->DampingEnabled());
    EXPECT_EQ(i2->TranslationDamping()->Constant(), 0);
    EXPECT_EQ(i2->RotationDamping()->Constant(), 0.25f);
    EXPECT_EQ(i2->RotationDamping()->Linear(), 0.5f);
    EXPECT_EQ(i2->RotationDamping()->Quadratic(), 0.75f);
    ExpectVec(a2->Acceleration()->Value(), {0, -9.8f, 0, 0}, 0);

    // A damping without coefficients is stored as a flag only, and reading it clears the law.
    const std::vector<std::uint8_t> data = o2->Behaviours().SaveData();
    inertia->RotationDamping()->SetDamping(0, 0, 0);
    EXPECT_EQ(object->Behaviours().SaveData().size(), data.size() - 3 * 5);
    o2->Behaviours().LoadData(object->Behaviours().SaveData());
    EXPECT_EQ(dynamic_cast<TGLBInertia*>(o2->Behaviours().Items(0))->RotationDamping()->Linear(), 0);
}

TEST_F(BehavioursTest, MalformedDataRaisesAClearErrorAndKeepsTheItems) {
    auto* inertia = new TGLBInertia(&object->Behaviours());
    inertia->SetTurnSpeed(7);
    new TGLBAcceleration(&object->Behaviours());
    const std::vector<std::uint8_t> good = object->Behaviours().SaveData();

    struct Row {
        const char* name;
        std::vector<std::uint8_t> data;
        const char* message;
    };
    std::vector<Row> rows;
    rows.push_back({"truncated in the acceleration", good, "Unexpected end of data"});
    rows.back().data.resize(good.size() - 7);
    rows.push_back({"cut inside the inertia", good, "Unexpected end of data"});
    rows.back().data.resize(40);
    // A Boolean where the mass (a single) belongs: the item class name is followed by the
    // inertia's version, then the mass's tag.
    rows.push_back({"wrong kind of value", good, "Single expected in data"});
    const std::string name = "TGLBInertia";
    const std::size_t massTag = std::string(good.begin(), good.end()).find(name) + name.size() + 5;
    rows.back().data[massTag] = kDataTagTrue;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            object->Behaviours().LoadData(row.data);
            ADD_FAILURE() << "no error";
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
        ASSERT_EQ(object->Behaviours().Count(), 2);
        EXPECT_EQ(object->Behaviours().Items(0), inertia);
        EXPECT_EQ(inertia->TurnSpeed(), 7);
    }

    // Through the form reader the error names the property.
    std::string text = WriteComponent(&form);
    const std::size_t at = text.find("BehavioursData = {");
    ASSERT_NE(at, std::string::npos);
    text.erase(text.find('}', at) - 10, 10);
    try {
        std::unique_ptr<TComponent> broken(ReadComponent(text, nullptr));
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("BehavioursData"), std::string::npos) << e.what();
    }
}

// The example of the README: a cube spinning down under damping.
TEST_F(BehavioursTest, SpinDownExample) {
    auto* spin = new TGLBInertia(&object->Behaviours());
    spin->SetTurnSpeed(90);
    spin->RotationDamping()->SetDamping(10, 1, 0);
    for (int i = 0; i < 500 && spin->TurnSpeed() > 0; ++i) Step(0.02);
    EXPECT_EQ(spin->TurnSpeed(), 0);
    // Less than the 90 degrees that the linear term alone allows.
    EXPECT_GT(object->TurnAngle(), 30);
    EXPECT_LT(object->TurnAngle(), 90);
    const float rest = object->TurnAngle();
    Step(1);
    EXPECT_EQ(object->TurnAngle(), rest);
}
