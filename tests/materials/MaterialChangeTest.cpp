/*
 * Checks how changes reach a scene object when they come from its material, from a colour it owns
 * directly, or from a linked library material. TLoggingObject logs each SignalChange by sender
 * kind and each InvalidateGeometry, then calls the base so behaviour is unchanged. Tests clear the
 * geometry flag first, so any cfGeometry seen afterwards comes from the change under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "materials/GLMaterialLibrary.h"
#include "scene/SceneObject.h"

using namespace vantor;

namespace {

// A material-bearing scene object that logs how changes reach it.
class TLoggingObject : public TVantorObject {
public:
    using TVantorObject::TVantorObject;
    void SignalChange(TObject* sender) override {
        log.push_back(sender == this ? "signal from itself" : "signal from " + Describe(sender));
        TVantorObject::SignalChange(sender);
    }
    void InvalidateGeometry() override {
        log.push_back("invalidate");
        TVantorObject::InvalidateGeometry();
    }
    // Assumes Material() is a TGLMaterial, which the first test checks.
    TGLMaterial& Mat() { return *dynamic_cast<TGLMaterial*>(Material()); }
    std::vector<std::string> log;

private:
    std::string Describe(TObject* sender) {
        if (dynamic_cast<TGLMaterial*>(sender)) return "material";
        if (dynamic_cast<TGLColor*>(sender)) return "colour";
        return "other";
    }
};

} // namespace

TEST(MaterialChanges, EveryCustomSceneObjectCarriesAMaterial) {
    TLoggingObject object(nullptr);
    ASSERT_NE(dynamic_cast<TGLMaterial*>(object.Material()), nullptr);
    EXPECT_EQ(object.Mat().Owner(), &object);
}

TEST(MaterialChanges, AColourOwnedByASceneObjectInvalidatesItsGeometryFirst) {
    TLoggingObject object(nullptr);
    TGLColor color(&object, clrWhite);
    object.ClearGeometryChanged();
    // A colour owned directly by the object invalidates geometry before the object hears the
    // signal, and it sets cfGeometry.
    color.SetGreen(0.5f);
    ASSERT_FALSE(object.log.empty());
    EXPECT_EQ(object.log.front(), "invalidate");
    EXPECT_EQ(object.log.back(), "signal from colour");
    EXPECT_TRUE(object.ChangeFlags().Contains(cfGeometry));
}

TEST(MaterialChanges, MaterialColoursRedrawWithoutRecompiling) {
    TLoggingObject object(nullptr);
    object.ClearGeometryChanged();
    // A material colour only signals, with the material as sender, and sets no geometry flag.
    object.Mat().FrontProperties()->Diffuse()->SetRed(0.25f);
    EXPECT_EQ(object.log, std::vector<std::string>{"signal from material"});
    EXPECT_FALSE(object.ChangeFlags().Contains(cfGeometry));
    object.Mat().SetBlendingMode(bmAdditive);
    // Setting the same blending mode again adds no second signal: the two entries are one for the
    // diffuse change and one for the first blending call.
    object.Mat().SetBlendingMode(bmAdditive);
    EXPECT_EQ(object.log.size(), 2u);
    EXPECT_TRUE(object.IsTranslucent());
}

TEST(MaterialChanges, LibraryLinksAndLibraryChangesReachTheObject) {
    TGLMaterialLibrary library(nullptr);
    TGLLibMaterial* item = library.Materials()->Add();
    item->SetName("Shared");
    TLoggingObject object(nullptr);
    object.Mat().SetMaterialLibrary(&library);
    object.ClearGeometryChanged();
    object.log.clear();

    // Linking changes what the object draws with: its geometry is recompiled.
    object.Mat().SetLibMaterialName("Shared");
    EXPECT_EQ(object.log.front(), "invalidate");
    EXPECT_TRUE(object.ChangeFlags().Contains(cfGeometry));

    // A change of the library material reaches every object that uses it.
    object.ClearGeometryChanged();
    object.log.clear();
    // The library material's change arrives with a material as sender, without invalidating
    // geometry.
    item->Material()->FrontProperties()->SetShininess(40);
    EXPECT_EQ(object.log, std::vector<std::string>{"signal from material"});
    item->Material()->SetBlendingMode(bmTransparency);
    // Translucency follows the library material's blending mode.
    EXPECT_TRUE(object.IsTranslucent());
}
