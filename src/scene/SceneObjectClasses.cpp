// Class information and published properties of the scene objects, the scene and the camera.
#include "platform/Properties.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Scene.h"
#include "scene/SceneMaterial.h"
#include "scene/SceneObject.h"

namespace vantor {

// Publishes the property set shared by TVantorObject and TGLImmaterialSceneObject. It is a
// template so that every accessor is taken from the derived class T. T must provide all of these
// members, Hint included, and both callers derive from TGLCustomSceneObject. TGLCamera and
// TGLLightSource do not use it; each lists its own subset.
template <class T>
void TGLBaseSceneObject::PublishSceneObject(TClassBuilder<T>& b) {
    // On a scene object the sorting and culling default to the inherited values, while TVantor
    // publishes osRenderBlendedLast and vcNone as its own defaults.
    b.Enumeration("ObjectsSorting", &T::ObjectsSorting, &T::SetObjectsSorting)
        .Default(osInherited);
    b.Enumeration("VisibilityCulling", &T::VisibilityCulling, &T::SetVisibilityCulling)
        .Default(vcInherited);
    // Direction, Position, Scale and Up have getters only, so reading can only change the object
    // the getter returns and can never replace it.
    b.Object("Direction", &T::Direction);
    b.Single("PitchAngle", &T::PitchAngle, &T::SetPitchAngle);
    b.Object("Position", &T::Position);
    b.Single("RollAngle", &T::RollAngle, &T::SetRollAngle);
    b.Object("Scale", &T::Scale);
    b.Boolean("ShowAxes", &T::ShowAxes, &T::SetShowAxes).Default(false);
    b.Single("TurnAngle", &T::TurnAngle, &T::SetTurnAngle);
    b.Object("Up", &T::Up);
    b.Boolean("Visible", &T::Visible, &T::SetVisible).Default(true);
    // The event is bound straight to the on_progress_ field rather than to a getter and setter
    // pair.
    b.Event("OnProgress", &T::on_progress_);
    b.String("Hint", &T::Hint, &T::SetHint);
}

// The class information is a function-local static, built on the first call. Registration below
// therefore does not depend on the order in which other files' statics are initialised.
// TGLBaseSceneObject itself publishes only TagFloat; the shared set is added on subclasses.
const TClassInfo& TGLBaseSceneObject::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLBaseSceneObject, TGLCoordinatesUpdateAbleComponent>(
            "TGLBaseSceneObject", [](TClassBuilder<TGLBaseSceneObject>& b) {
                b.Single("TagFloat", &TGLBaseSceneObject::TagFloat,
                         &TGLBaseSceneObject::SetTagFloat);
            });
    return info;
}

// Adds no properties; it is a link in the chain from which the two publishing subclasses inherit.
const TClassInfo& TGLCustomSceneObject::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLCustomSceneObject, TGLBaseSceneObject>("TGLCustomSceneObject");
    return info;
}

const TClassInfo& TVantorObject::StaticClass() {
    static const TClassInfo info = DefineClass<TVantorObject, TGLCustomSceneObject>(
        "TVantorObject", [](TClassBuilder<TVantorObject>& b) {
            // The Stored predicate decides for each object whether Material is written. It casts
            // the TObject to TVantorObject, so it relies on being called only with instances of
            // this class.
            b.Object("Material", &TVantorObject::Material)
                .Stored(std::function<bool(const TObject*)>([](const TObject* o) {
                    return static_cast<const TVantorObject*>(o)->Material() != nullptr;
                }));
            PublishSceneObject(b);
        });
    return info;
}

const TClassInfo& TGLImmaterialSceneObject::StaticClass() {
    // Gets the same shared set as TVantorObject, but no Material property.
    static const TClassInfo info = DefineClass<TGLImmaterialSceneObject, TGLCustomSceneObject>(
        "TGLImmaterialSceneObject",
        [](TClassBuilder<TGLImmaterialSceneObject>& b) { PublishSceneObject(b); });
    return info;
}

const TClassInfo& TGLCameraInvariantObject::StaticClass() {
    // Inherits the shared set through TGLImmaterialSceneObject's class information and adds only
    // the invariance mode, whose default is cimNone.
    static const TClassInfo info =
        DefineClass<TGLCameraInvariantObject, TGLImmaterialSceneObject>(
            "TGLCameraInvariantObject", [](TClassBuilder<TGLCameraInvariantObject>& b) {
                b.Enumeration("CamInvarianceMode", &TGLCameraInvariantObject::CamInvarianceMode,
                              &TGLCameraInvariantObject::SetCamInvarianceMode)
                    .Default(cimNone);
            });
    return info;
}

const TClassInfo& TVantorRootObject::StaticClass() {
    // Derives from the base class directly, so the only published property it inherits is
    // TagFloat.
    static const TClassInfo info =
        DefineClass<TVantorRootObject, TGLBaseSceneObject>("TVantorRootObject");
    return info;
}

const TClassInfo& TGLCamera::StaticClass() {
    static const TClassInfo info =
        DefineClass<TGLCamera, TGLBaseSceneObject>("TGLCamera", [](TClassBuilder<TGLCamera>& b) {
            // Defaults: DepthOfView 100, FocalLength 50, SceneScale 1 and NearPlaneBias 1.
            b.Single("DepthOfView", &TGLCamera::DepthOfView, &TGLCamera::SetDepthOfView)
                .Default(100);
            b.Single("FocalLength", &TGLCamera::FocalLength, &TGLCamera::SetFocalLength)
                .Default(50);
            b.Single("SceneScale", &TGLCamera::SceneScale, &TGLCamera::SetSceneScale).Default(1);
            b.Single("NearPlaneBias", &TGLCamera::NearPlaneBias, &TGLCamera::SetNearPlaneBias)
                .Default(1);
            // A component property names another component rather than holding a value, as in
            // "TargetObject = Pyramid" in a scene description.
            b.Component("TargetObject", &TGLCamera::TargetObject, &TGLCamera::SetTargetObject);
            b.Enumeration("CameraStyle", &TGLCamera::CameraStyle, &TGLCamera::SetCameraStyle)
                .Default(csPerspective);
            b.Event("OnCustomPerspective", &TGLCamera::OnCustomPerspective);
            // The camera publishes Position, Direction and Up itself, but not Scale, the angles or
            // Visible.
            b.Object("Position", &TGLCamera::Position);
            b.Object("Direction", &TGLCamera::Direction);
            b.Object("Up", &TGLCamera::Up);
            b.Event("OnProgress", &TGLCamera::on_progress_);
        });
    return info;
}

const TClassInfo& TGLLightSource::StaticClass() {
    static const TClassInfo info = DefineClass<TGLLightSource, TGLBaseSceneObject>(
        "TGLLightSource", [](TClassBuilder<TGLLightSource>& b) {
            using L = TGLLightSource;
            // SpotCutOff defaults to 180, ConstAttenuation to 1, Shining to true and LightStyle to
            // lsSpot. SpotExponent and the linear and quadratic attenuations declare no default.
            b.Object("SpotDirection", &L::SpotDirection);
            b.Single("SpotExponent", &L::SpotExponent, &L::SetSpotExponent);
            b.Single("SpotCutOff", &L::SpotCutOff, &L::SetSpotCutOff).Default(180);
            b.Single("ConstAttenuation", &L::ConstAttenuation, &L::SetConstAttenuation).Default(1);
            b.Single("LinearAttenuation", &L::LinearAttenuation, &L::SetLinearAttenuation);
            b.Single("QuadraticAttenuation", &L::QuadraticAttenuation, &L::SetQuadraticAttenuation);
            b.Boolean("Shining", &L::Shining, &L::SetShining).Default(true);
            b.Object("Ambient", &L::Ambient);
            b.Object("Diffuse", &L::Diffuse);
            b.Object("Specular", &L::Specular);
            b.Enumeration("LightStyle", &L::LightStyle, &L::SetLightStyle)
                .Default(lsSpot);
            b.Object("Position", &L::Position);
            b.Event("OnProgress", &L::on_progress_);
        });
    return info;
}

const TClassInfo& TVantor::StaticClass() {
    static const TClassInfo info =
        DefineClass<TVantor, TGLUpdateAbleComponent>("TVantor", [](TClassBuilder<TVantor>& b) {
            b.Enumeration("ObjectsSorting", &TVantor::ObjectsSorting, &TVantor::SetObjectsSorting)
                .Default(osRenderBlendedLast);
            b.Enumeration("VisibilityCulling", &TVantor::VisibilityCulling,
                          &TVantor::SetVisibilityCulling)
                .Default(vcNone);
            b.Event("OnProgress", &TVantor::on_progress_);
        });
    return info;
}

namespace {
// The array exists so that each TClassRegistration is constructed during static initialisation of
// this file. Parents are listed before the classes derived from them.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLBaseSceneObject::StaticClass()),
    TClassRegistration(TGLCustomSceneObject::StaticClass()),
    TClassRegistration(TVantorObject::StaticClass()),
    TClassRegistration(TGLImmaterialSceneObject::StaticClass()),
    TClassRegistration(TGLCameraInvariantObject::StaticClass()),
    TClassRegistration(TVantorRootObject::StaticClass()),
    TClassRegistration(TGLCamera::StaticClass()),
    TClassRegistration(TGLLightSource::StaticClass()),
    TClassRegistration(TVantor::StaticClass()),
};
} // namespace

} // namespace vantor
