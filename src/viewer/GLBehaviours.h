#pragma once
// Behaviours that move a scene object over time: an inertia that keeps translation and rotation
// speeds (optionally slowed down by a damping law) and an acceleration that feeds an inertia.
//
//   auto* spin = new TGLBInertia(&cube->Behaviours());
//   spin->SetTurnSpeed(90);                           // degrees per second
//   spin->RotationDamping()->SetLinear(0.5f);         // keeps e^-0.5 (61 %) of its speed per second
//   // each progress step of the cube's scene now turns it and slows it down until it rests

#include <string>

#include "scene/GLMisc.h"
#include "scene/ObjectItems.h"

namespace vantor {

// The law that slows a speed s down: ds/dt = -(Constant + Linear * s + Quadratic * s^2).
class TGLDamping : public TGLUpdateAbleObject {
public:
    VANTOR_CLASS(TGLDamping)
    explicit TGLDamping(TPersistent* owner);

    float Constant() const { return constant_; }
    float Linear() const { return linear_; }
    float Quadratic() const { return quadratic_; }
    void SetConstant(float v) { constant_ = v; }
    void SetLinear(float v) { linear_ = v; }
    void SetQuadratic(float v) { quadratic_ = v; }
    void SetDamping(float constant, float linear, float quadratic);

    // The speed after deltaTime seconds of the law, integrated in sub-steps of at most 0.01 s.
    // A positive speed that the law uses up rests at 0: it never turns round.
    double DampSpeed(double deltaTime, double speed) const;

    // From another damping the three coefficients; other sources are refused.
    void Assign(const TPersistent* source) override;
    // Version 0, whether any coefficient is set, then the three when set.
    void WriteToArchive(TComponentDataWriter& writer) const;
    void ReadFromArchive(TComponentDataReader& reader);

private:
    float constant_ = 0, linear_ = 0, quadratic_ = 0;
};

// Moves and turns its object by its speeds at every progress step.
class TGLBInertia : public TGLBehaviour {
public:
    VANTOR_CLASS(TGLBInertia)
    explicit TGLBInertia(TGLObjectItems* items = nullptr);
    ~TGLBInertia() override;

    static std::string ItemTitle() { return "Simple Inertia"; }
    static std::string ItemDescription() { return "A simple translation and rotation inertia"; }
    static bool SingleInstance() { return true; }

    // Stored and copied; no computation uses it.
    float Mass() const { return mass_; }
    void SetMass(float v) { mass_ = v; }
    TGLCoordinates* TranslationSpeed() const { return translation_speed_.get(); }
    void SetTranslationSpeed(const TGLCoordinates* v) { translation_speed_->Assign(v); }
    // Degrees per second.
    float TurnSpeed() const { return turn_speed_; }
    float RollSpeed() const { return roll_speed_; }
    float PitchSpeed() const { return pitch_speed_; }
    void SetTurnSpeed(float v) { turn_speed_ = v; }
    void SetRollSpeed(float v) { roll_speed_ = v; }
    void SetPitchSpeed(float v) { pitch_speed_ = v; }
    bool DampingEnabled() const { return damping_enabled_; }
    void SetDampingEnabled(bool v) { damping_enabled_ = v; }
    TGLDamping* TranslationDamping() const { return translation_damping_.get(); }
    TGLDamping* RotationDamping() const { return rotation_damping_.get(); }
    void SetTranslationDamping(const TGLDamping* v) { translation_damping_->Assign(v); }
    void SetRotationDamping(const TGLDamping* v) { rotation_damping_->Assign(v); }

    // Damps the speeds (when enabled), then moves and turns the owner by them.
    void Advance(const TProgressStep& step) override;
    // TranslationSpeed gains acceleration * deltaTime.
    void AccelerateBy(const TVec4& acceleration, double deltaTime);

    void Assign(const TPersistent* source) override;
    void WriteToArchive(TComponentDataWriter& writer) const override;
    void ReadFromArchive(TComponentDataReader& reader) override;

private:
    float mass_ = 1;
    std::unique_ptr<TGLCoordinates> translation_speed_;
    float turn_speed_ = 0, roll_speed_ = 0, pitch_speed_ = 0;
    bool damping_enabled_ = true;
    std::unique_ptr<TGLDamping> translation_damping_, rotation_damping_;
};

// Adds a constant acceleration to the inertia of its object (creating one when there is none).
class TGLBAcceleration : public TGLBehaviour {
public:
    VANTOR_CLASS(TGLBAcceleration)
    explicit TGLBAcceleration(TGLObjectItems* items = nullptr);
    ~TGLBAcceleration() override;

    static std::string ItemTitle() { return "Simple Acceleration"; }
    static std::string ItemDescription() { return "A simple and constant acceleration"; }
    static bool SingleInstance() { return false; }

    TGLCoordinates* Acceleration() const { return acceleration_.get(); }
    void SetAcceleration(const TGLCoordinates* v) { acceleration_->Assign(v); }

    void Advance(const TProgressStep& step) override;

    void Assign(const TPersistent* source) override;
    void WriteToArchive(TComponentDataWriter& writer) const override;
    void ReadFromArchive(TComponentDataReader& reader) override;

private:
    std::unique_ptr<TGLCoordinates> acceleration_;
};

// The first inertia among the behaviours, or a new one appended to them.
TGLBInertia* InertiaOf(TGLBehaviours& behaviours);

} // namespace vantor
