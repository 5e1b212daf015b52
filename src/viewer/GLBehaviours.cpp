/*
 * Defines and registers the property metadata of three animation classes and implements their
 * behaviour. TGLDamping integrates a slowing law over a time step. TGLBInertia uses two dampings,
 * one for translation and one for rotation, to slow its speeds, then moves and turns its owning
 * scene object by them at each progress step. TGLBAcceleration finds or creates the inertia among
 * its own behaviours and adds acceleration × dt to that inertia's translation speed. Each archive
 * write starts with version 0 and puts fields in a fixed order, which the matching read must
 * follow exactly.
 */
#include "viewer/GLBehaviours.h"

#include <cmath>

#include "platform/ClassRegistry.h"
#include "platform/Properties.h"
#include "scene/SceneObject.h"

namespace vantor {

const TClassInfo& TGLDamping::StaticClass() {
    // The function-local static builds the class info once, on the first call, so the
    // registrations below and any later lookups share one instance.
    static const TClassInfo info =
        DefineClass<TGLDamping, TGLUpdateAbleObject>("TGLDamping", [](TClassBuilder<TGLDamping>& b) {
            b.Single("Constant", &TGLDamping::Constant, &TGLDamping::SetConstant);
            b.Single("Linear", &TGLDamping::Linear, &TGLDamping::SetLinear);
            b.Single("Quadratic", &TGLDamping::Quadratic, &TGLDamping::SetQuadratic);
        });
    return info;
}

const TClassInfo& TGLBInertia::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLBInertia, TGLBehaviour>("TGLBInertia", [](TClassBuilder<TGLBInertia>& b) {
            b.Single("Mass", &TGLBInertia::Mass, &TGLBInertia::SetMass).Default(1.0f);
            b.Object("TranslationSpeed", &TGLBInertia::TranslationSpeed);
            b.Single("TurnSpeed", &TGLBInertia::TurnSpeed, &TGLBInertia::SetTurnSpeed);
            b.Single("RollSpeed", &TGLBInertia::RollSpeed, &TGLBInertia::SetRollSpeed);
            b.Single("PitchSpeed", &TGLBInertia::PitchSpeed, &TGLBInertia::SetPitchSpeed);
            b.Boolean("DampingEnabled", &TGLBInertia::DampingEnabled, &TGLBInertia::SetDampingEnabled)
                .Default(true);
            b.Object("TranslationDamping", &TGLBInertia::TranslationDamping);
            b.Object("RotationDamping", &TGLBInertia::RotationDamping);
        });
    return info;
}

const TClassInfo& TGLBAcceleration::StaticClass() {
    static const TClassInfo info = DefineClass<TGLBAcceleration, TGLBehaviour>(
        "TGLBAcceleration", [](TClassBuilder<TGLBAcceleration>& b) {
            b.Object("Acceleration", &TGLBAcceleration::Acceleration);
        });
    return info;
}

namespace {
// These constructors run during static initialization and call StaticClass, which registers the
// two behaviour classes.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLBInertia::StaticClass()),
    TClassRegistration(TGLBAcceleration::StaticClass()),
};
} // namespace

// ---- Damping ---------------------------------------------------------------------------------

TGLDamping::TGLDamping(TPersistent* owner) : TGLUpdateAbleObject(owner) {}

void TGLDamping::SetDamping(float constant, float linear, float quadratic) {
    constant_ = constant;
    linear_ = linear;
    quadratic_ = quadratic;
}

// Uses explicit Euler sub-steps: with Linear 0.5, speed 10 and deltaTime 0.02, the first step
// gives 10 − 10·0.5·0.01 = 9.95 and the second gives 9.95 − 0.04975 = 9.90025.
double TGLDamping::DampSpeed(double deltaTime, double speed) const {
    constexpr double kSubStep = 0.01;
    // When all three coefficients are zero, the law changes nothing, so the speed is returned even
    // for an infinite deltaTime.
    const bool slows = constant_ != 0 || linear_ != 0 || quadratic_ != 0;
    if (!slows) return speed;
    // After an endless time the law has brought the speed to rest.
    if (std::isinf(deltaTime) && deltaTime > 0) return speed > 0 ? 0 : speed;
    // Captured once before the loop, so the rest-at-zero clamp applies only to speeds that started
    // above zero. A zero or negative speed is integrated without a clamp.
    const bool positive = speed > 0;
    double t = deltaTime;
    // A deltaTime of zero, a negative one or NaN skips the loop and leaves the speed unchanged.
    while (t > 0) {
        // The last sub-step takes the remainder, so a deltaTime of 0.025 runs as steps of about
        // 0.01, 0.01 and 0.005.
        const double step = t <= kSubStep ? t : kSubStep;
        t -= step;
        // With Constant 2 and a speed of 0.01, next is 0.01 − 2·0.01 = −0.01, so the clamp below
        // returns 0.
        const double next = speed - (speed * (speed * quadratic_ + linear_) + constant_) * step;
        // A sub-step that overshoots would turn the speed round, and a steep law would then
        // swing it back ever larger; a speed that is used up rests.
        if (positive && !(next > 0)) return 0;
        // When a step no longer changes the speed at double precision, the remaining steps cannot
        // change it either, so the loop stops early.
        if (next == speed) break;
        speed = next;
    }
    return speed;
}

void TGLDamping::Assign(const TPersistent* source) {
    // Any source that is not a damping falls through to the base class Assign.
    if (auto* other = dynamic_cast<const TGLDamping*>(source)) {
        SetDamping(other->constant_, other->linear_, other->quadratic_);
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

void TGLDamping::WriteToArchive(TComponentDataWriter& writer) const {
    // ReadFromArchive reads this version and ignores it.
    writer.WriteInteger(0);
    const bool set = constant_ != 0 || linear_ != 0 || quadratic_ != 0;
    writer.WriteBoolean(set);
    // When all coefficients are zero, only the flag is written, and reading it back resets the
    // coefficients to zero.
    if (!set) return;
    writer.WriteSingle(constant_);
    writer.WriteSingle(linear_);
    writer.WriteSingle(quadratic_);
}

void TGLDamping::ReadFromArchive(TComponentDataReader& reader) {
    reader.ReadInteger();
    if (!reader.ReadBoolean()) {
        SetDamping(0, 0, 0);
        return;
    }
    // Separate statements keep the archive order constant, linear, quadratic, because C++ leaves
    // the evaluation order of function arguments unspecified. Only the last read sits inside the
    // call.
    const float constant = reader.ReadSingle();
    const float linear = reader.ReadSingle();
    SetDamping(constant, linear, reader.ReadSingle());
}

// ---- Inertia ---------------------------------------------------------------------------------

TGLBInertia::TGLBInertia(TGLObjectItems* items)
    : TGLBehaviour(items),
      translation_speed_(std::make_unique<TGLCoordinates>(this, TVec4{0, 0, 0, 0}, ckDirection)),
      translation_damping_(std::make_unique<TGLDamping>(this)),
      rotation_damping_(std::make_unique<TGLDamping>(this)) {}

TGLBInertia::~TGLBInertia() = default;

namespace {

// The magnitude of a rotation speed damped, its sign kept; 0 once used up.
float DampRotation(const TGLDamping& damping, double dt, float speed) {
    // A negative speed is mirrored to positive so that the rest-at-zero clamp works in both
    // directions. A zero speed takes the second branch, where any result that is not below zero
    // becomes 0, so it stays 0 even with a Constant term.
    if (speed > 0) {
        const double s = damping.DampSpeed(dt, speed);
        return s > 0 ? static_cast<float>(s) : 0.0f;
    }
    const double s = -damping.DampSpeed(dt, -static_cast<double>(speed));
    return s < 0 ? static_cast<float>(s) : 0.0f;
}

} // namespace

void TGLBInertia::Advance(const TProgressStep& step) {
    const double dt = step.deltaTime;
    TVec4 v = translation_speed_->Value();
    if (damping_enabled_) {
        // Damps the vector's length and scales the vector by damped / s to keep its direction:
        // (3,4,0) of length 5 damped to 4 is multiplied by 0.8, giving (2.4,3.2,0).
        const double s = translation_speed_->Length();
        // A zero length skips damping, since the scale would divide by s, and v stays zero so no
        // move is written.
        if (s > 0) {
            const double damped = translation_damping_->DampSpeed(dt, s);
            if (damped > 0) {
                translation_speed_->Multiply(static_cast<float>(damped / s));
                v = translation_speed_->Value();
            } else {
                translation_speed_->SetValue({0, 0, 0, 0});
                v = {0, 0, 0, 0};
            }
        } else {
            v = {0, 0, 0, 0};
        }
        // The one rotation damping slows each of the three angular speeds independently.
        turn_speed_ = DampRotation(*rotation_damping_, dt, turn_speed_);
        roll_speed_ = DampRotation(*rotation_damping_, dt, roll_speed_);
        pitch_speed_ = DampRotation(*rotation_damping_, dt, pitch_speed_);
    }
    TGLBaseSceneObject* object = OwnerBaseSceneObject();
    if (!object) return;
    // At rest nothing is written: a write is a change, which the object's scene and its parent's
    // kept batches hear.
    const float seconds = static_cast<float>(dt);
    // dt is cast to float, so a very small step can round to zero seconds and write nothing.
    if (seconds != 0 && !Vec4IsZero3(v)) object->Position()->AddMultiple(v, seconds);
    // Angles advance by speed × dt: a turn speed of 90 over 0.5 s adds 45.
    if (turn_speed_ * dt != 0) object->SetTurnAngle(static_cast<float>(object->TurnAngle() + turn_speed_ * dt));
    if (roll_speed_ * dt != 0) object->SetRollAngle(static_cast<float>(object->RollAngle() + roll_speed_ * dt));
    if (pitch_speed_ * dt != 0) object->SetPitchAngle(static_cast<float>(object->PitchAngle() + pitch_speed_ * dt));
}

void TGLBInertia::AccelerateBy(const TVec4& acceleration, double deltaTime) {
    // An acceleration of (0,−9.8,0) over 0.1 s adds (0,−0.98,0) to the speed.
    translation_speed_->AddMultiple(acceleration, static_cast<float>(deltaTime));
}

void TGLBInertia::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLBInertia*>(source)) {
        mass_ = other->mass_;
        // The owned sub-objects copy through their own Assign, so the pointers returned by the
        // getters stay valid.
        translation_speed_->Assign(other->translation_speed_.get());
        turn_speed_ = other->turn_speed_;
        roll_speed_ = other->roll_speed_;
        pitch_speed_ = other->pitch_speed_;
        damping_enabled_ = other->damping_enabled_;
        translation_damping_->Assign(other->translation_damping_.get());
        rotation_damping_->Assign(other->rotation_damping_.get());
    }
    TGLBehaviour::Assign(source);
}

void TGLBInertia::WriteToArchive(TComponentDataWriter& writer) const {
    TGLBehaviour::WriteToArchive(writer);
    writer.WriteInteger(0);
    writer.WriteSingle(mass_);
    translation_speed_->WriteToArchive(writer);
    writer.WriteSingle(turn_speed_);
    writer.WriteSingle(roll_speed_);
    writer.WriteSingle(pitch_speed_);
    writer.WriteBoolean(damping_enabled_);
    translation_damping_->WriteToArchive(writer);
    rotation_damping_->WriteToArchive(writer);
}

void TGLBInertia::ReadFromArchive(TComponentDataReader& reader) {
    TGLBehaviour::ReadFromArchive(reader);
    reader.ReadInteger();
    mass_ = reader.ReadSingle();
    translation_speed_->ReadFromArchive(reader);
    turn_speed_ = reader.ReadSingle();
    roll_speed_ = reader.ReadSingle();
    pitch_speed_ = reader.ReadSingle();
    damping_enabled_ = reader.ReadBoolean();
    translation_damping_->ReadFromArchive(reader);
    rotation_damping_->ReadFromArchive(reader);
}

// ---- Acceleration ----------------------------------------------------------------------------

TGLBAcceleration::TGLBAcceleration(TGLObjectItems* items)
    : TGLBehaviour(items),
      acceleration_(std::make_unique<TGLCoordinates>(this, TVec4{0, 0, 0, 0}, ckDirection)) {}

TGLBAcceleration::~TGLBAcceleration() = default;

void TGLBAcceleration::Advance(const TProgressStep& step) {
    // Acceleration works only when its collection is a TGLBehaviours; otherwise the step does
    // nothing.
    auto* behaviours = dynamic_cast<TGLBehaviours*>(Items());
    if (!behaviours) return;
    // On the first step with no inertia present, InertiaOf creates one, and every later step finds
    // that same one.
    InertiaOf(*behaviours)->AccelerateBy(acceleration_->Value(), step.deltaTime);
}

void TGLBAcceleration::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLBAcceleration*>(source))
        acceleration_->Assign(other->acceleration_.get());
    TGLBehaviour::Assign(source);
}

void TGLBAcceleration::WriteToArchive(TComponentDataWriter& writer) const {
    TGLBehaviour::WriteToArchive(writer);
    writer.WriteInteger(0);
    acceleration_->WriteToArchive(writer);
}

void TGLBAcceleration::ReadFromArchive(TComponentDataReader& reader) {
    TGLBehaviour::ReadFromArchive(reader);
    reader.ReadInteger();
    acceleration_->ReadFromArchive(reader);
}

TGLBInertia* InertiaOf(TGLBehaviours& behaviours) {
    // The loop returns the first match, so with several inertias only the lowest-indexed one
    // receives acceleration.
    for (int i = 0; i < behaviours.Count(); ++i)
        if (auto* inertia = dynamic_cast<TGLBInertia*>(behaviours.Items(i))) return inertia;
    return new TGLBInertia(&behaviours);
}

} // namespace vantor
