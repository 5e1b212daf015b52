/*
 * Tests face properties and materials. Face properties hold four colours, a shininess and a
 * polygon mode. The tests check their defaults, how changes are signalled to an owner, the Assign
 * rules, back properties that are created on first read, and which blending modes count as
 * blending. A small registered component, TMaterialHolder, publishes a material so that it can be
 * written and read through the form writer and reader. This covers streaming by dotted property
 * paths and library links that resolve only after the whole form has been read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "materials/MaterialTestDoubles.h"
#include "materials/GLMaterial.h"
#include "materials/GLMaterialLibrary.h"
#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "platform/Properties.h"

using namespace vantor;
using vantor::test::SameBits;
using vantor::test::TCountingOwner;

namespace {

// SameBits compares the raw bytes of the vectors, so any rounding difference or signed zero fails
// the check.
void ExpectDefaultFace(const TGLFaceProperties& face) {
    EXPECT_TRUE(SameBits(face.Ambient()->Color(), TVec4{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_TRUE(SameBits(face.Diffuse()->Color(), TVec4{0.8f, 0.8f, 0.8f, 1}));
    EXPECT_TRUE(SameBits(face.Emission()->Color(), TVec4{0, 0, 0, 1}));
    EXPECT_TRUE(SameBits(face.Specular()->Color(), TVec4{0, 0, 0, 1}));
    EXPECT_EQ(face.Shininess(), 0);
    EXPECT_EQ(face.PolygonMode(), pmFill);
}

// A component publishing a material, as material-bearing scene objects do.
class TMaterialHolder : public TComponent {
public:
    VANTOR_CLASS(TMaterialHolder)
    explicit TMaterialHolder(TComponent* owner) : TComponent(owner), material_(this) {}
    TGLMaterial* Material() const { return const_cast<TGLMaterial*>(&material_); }

private:
    TGLMaterial material_;
};

// The class is defined once, in a function-local static, with a single published object property,
// "Material". Form text reaches nested values through dotted paths such as
// "Material.BlendingMode".
const TClassInfo& TMaterialHolder::StaticClass() {
    static const TClassInfo info = DefineClass<TMaterialHolder, TComponent>(
        "TMaterialHolder", [](TClassBuilder<TMaterialHolder>& b) {
            b.Object("Material", &TMaterialHolder::Material);
        });
    return info;
}
// Registration runs during static initialisation. This lets ReadComponent create a TMaterialHolder
// from the class name in "object Holder: TMaterialHolder".
TClassRegistration materialHolderRegistration(TMaterialHolder::StaticClass());

} // namespace

TEST(GLFaceProperties, NewOnesHaveTheDefaultColours) {
    TGLFaceProperties face(nullptr);
    ExpectDefaultFace(face);
    // The colours are owned by the face properties.
    EXPECT_EQ(face.Diffuse()->Owner(), &face);
}

// Setters copy the colour's values rather than keeping the passed object, and each setter sends
// one signal.
TEST(GLFaceProperties, ColourSettersCopyAndSignalOnce) {
    TCountingOwner owner;
    TGLFaceProperties face(&owner);
    TGLColor red(nullptr, TVec4{1, 0, 0, 0.5f});
    face.SetDiffuse(red);
    EXPECT_EQ(owner.signals, 1);
    EXPECT_TRUE(SameBits(face.Diffuse()->Color(), red.Color()));
    EXPECT_NE(face.Diffuse(), &red);
    face.SetEmission(red);
    face.SetAmbient(red);
    face.SetSpecular(red);
    EXPECT_EQ(owner.signals, 4);
    // A write to one of the owned colours travels up through the face properties.
    face.Specular()->SetGreen(1);
    EXPECT_EQ(owner.signals, 5);
}

// Setting a value that is already there sends nothing. 128 is accepted; 129 asserts and leaves 128
// in place.
TEST(GLFaceProperties, ShininessAndPolygonModeSignalOnlyOnChange) {
    TCountingOwner owner;
    TGLFaceProperties face(&owner);
    face.SetShininess(0);
    face.SetPolygonMode(pmFill);
    EXPECT_EQ(owner.signals, 0);
    face.SetShininess(128);
    face.SetPolygonMode(pmLines);
    EXPECT_EQ(owner.signals, 2);
    EXPECT_THROW(face.SetShininess(129), EAssertionFailed);
    EXPECT_EQ(face.Shininess(), 128);
    EXPECT_EQ(GLPolygonMode(pmFill), 0x1B02u);   // GL_FILL
    EXPECT_EQ(GLPolygonMode(pmLines), 0x1B01u);  // GL_LINE
    EXPECT_EQ(GLPolygonMode(pmPoints), 0x1B00u); // GL_POINT
}

// Assigning from another face copies all four colours, the shininess and the polygon mode with a
// single signal. A colour or null as the source is ignored: there is no signal and the defaults
// stay.
TEST(GLFaceProperties, AssignCopiesEverythingWithOneSignalAndIgnoresOthers) {
    TGLFaceProperties source(nullptr);
    source.Ambient()->SetColorVector({0.1f, 0.2f, 0.3f, 0.4f});
    source.Diffuse()->SetColorVector({0.5f, 0.6f, 0.7f, 0.8f});
    source.Emission()->SetColorVector({0.9f, 0.1f, 0.1f, 1});
    source.Specular()->SetColorVector({1, 1, 0, 1});
    source.SetShininess(64);
    source.SetPolygonMode(pmPoints);

    TCountingOwner owner;
    TGLFaceProperties face(&owner);
    face.Assign(&source);
    EXPECT_EQ(owner.signals, 1);
    for (auto get : {&TGLFaceProperties::Ambient, &TGLFaceProperties::Diffuse,
                     &TGLFaceProperties::Emission, &TGLFaceProperties::Specular})
        EXPECT_TRUE(SameBits((face.*get)()->Color(), (source.*get)()->Color()));
    EXPECT_EQ(face.Shininess(), 64);
    EXPECT_EQ(face.PolygonMode(), pmPoints);

    TGLFaceProperties fresh(&owner);
    TGLColor color(nullptr, clrWhite);
    fresh.Assign(&color);
    fresh.Assign(nullptr);
    EXPECT_EQ(owner.signals, 1);
    ExpectDefaultFace(fresh);
}

// Back properties do not exist until BackProperties is first called. Later calls return the same
// object.
TEST(GLMaterial, NewMaterial) {
    TGLMaterial material(nullptr);
    ExpectDefaultFace(*material.FrontProperties());
    EXPECT_FALSE(material.HasBackProperties());
    EXPECT_EQ(material.BlendingMode(), bmOpaque);
    EXPECT_TRUE(material.MaterialOptions().Empty());
    EXPECT_EQ(material.FaceCulling(), fcBufferDefault);
    EXPECT_EQ(material.MaterialLibrary(), nullptr);
    EXPECT_EQ(material.LinkedLibMaterial(), nullptr);
    // Back properties come into being when first read.
    TGLFaceProperties* back = material.BackProperties();
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(material.HasBackProperties());
    EXPECT_EQ(material.BackProperties(), back);
    ExpectDefaultFace(*back);
}

// Only the transparency, additive and modulate modes count as blending. The alpha-test modes do
// not.
TEST(GLMaterial, UsesBlendingByMode) {
    struct Case {
        TBlendingMode mode;
        bool blends;
    };
    const Case cases[] = {{bmOpaque, false},      {bmTransparency, true},  {bmAdditive, true},
                          {bmAlphaTest50, false}, {bmAlphaTest100, false}, {bmModulate, true}};
    for (const Case& row : cases) {
        TGLMaterial material(nullptr);
        material.SetBlendingMode(row.mode);
        EXPECT_EQ(material.UsesBlending(), row.blends) << int(row.mode);
    }
}

// Assign drops the target's back properties when the source has none, and creates them when it has
// some. A colour as the source raises EConvertError, unlike face Assign, which ignores it.
TEST(GLMaterial, AssignCopiesAllAndDropsBackPropertiesTheSourceLacks) {
    TGLMaterial source(nullptr);
    source.FrontProperties()->Diffuse()->SetColorVector({0.55f, 0.47f, 0.14f, 1});
    source.SetBlendingMode(bmAdditive);
    source.SetMaterialOptions({moNoLighting});
    source.SetFaceCulling(fcNoCull);

    TGLMaterial material(nullptr);
    material.BackProperties()->SetShininess(12);
    material.Assign(&source);
    EXPECT_FALSE(material.HasBackProperties());
    EXPECT_TRUE(SameBits(material.FrontProperties()->Diffuse()->Color(),
                         source.FrontProperties()->Diffuse()->Color()));
    EXPECT_EQ(material.BlendingMode(), bmAdditive);
    EXPECT_EQ(material.MaterialOptions(), TMaterialOptions{moNoLighting});
    EXPECT_EQ(material.FaceCulling(), fcNoCull);

    source.BackProperties()->SetShininess(99);
    material.Assign(&source);
    ASSERT_TRUE(material.HasBackProperties());
    EXPECT_EQ(material.BackProperties()->Shininess(), 99);

    TGLColor color(nullptr);
    EXPECT_THROW(material.Assign(&color), EConvertError);
}

// Nested properties are written by dotted path, colours as a block of hex bytes and option sets as
// bracketed lists. Because back properties were written, reading creates them again. Writing the
// result a second time must give identical text.
TEST(GLMaterial, StreamsItsPropertiesThroughTheForm) {
    TMaterialHolder holder(nullptr);
    holder.SetName("Holder");
    TGLMaterial& m = *holder.Material();
    m.FrontProperties()->Diffuse()->SetColorVector({0.55f, 0.47f, 0.14f, 1});
    m.FrontProperties()->SetShininess(20);
    m.BackProperties()->SetPolygonMode(pmLines);
    m.SetBlendingMode(bmTransparency);
    m.SetMaterialOptions({moIgnoreFog, moNoLighting});
    m.SetFaceCulling(fcCull);

    std::string text = WriteComponent(&holder);
    EXPECT_NE(
        text.find("Material.FrontProperties.Diffuse.Color = {CDCC0C3FD7A3F03E295C0F3E0000803F}"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Material.BlendingMode = bmTransparency"), std::string::npos) << text;
    EXPECT_NE(text.find("Material.MaterialOptions = [moIgnoreFog, moNoLighting]"),
              std::string::npos)
        << text;

    std::unique_ptr<TComponent> read(ReadComponent(text, nullptr));
    TGLMaterial& r = *static_cast<TMaterialHolder*>(read.get())->Material();
    EXPECT_TRUE(
        SameBits(r.FrontProperties()->Diffuse()->Color(), m.FrontProperties()->Diffuse()->Color()));
    EXPECT_EQ(r.FrontProperties()->Shininess(), 20);
    ASSERT_TRUE(r.HasBackProperties());
    EXPECT_EQ(r.BackProperties()->PolygonMode(), pmLines);
    EXPECT_EQ(r.BlendingMode(), bmTransparency);
    EXPECT_EQ(r.MaterialOptions(), (TMaterialOptions{moIgnoreFog, moNoLighting}));
    EXPECT_EQ(r.FaceCulling(), fcCull);
    EXPECT_EQ(WriteComponent(read.get()), text);
}

// Writing a material whose back properties were never read neither writes them nor creates them.
TEST(GLMaterial, UntouchedBackPropertiesAreNotWritten) {
    TMaterialHolder holder(nullptr);
    holder.SetName("Holder");
    std::string text = WriteComponent(&holder);
    EXPECT_EQ(text.find("BackProperties"), std::string::npos) << text;
    EXPECT_FALSE(holder.Material()->HasBackProperties());
}

// The library object comes after the lines that name it. The link can only resolve once reading is
// complete.
TEST(GLMaterial, LibraryLinksAreResolvedAfterTheFormIsRead) {
    // The material names its library before the library and its items have been read.
    const char* text =
        "object Holder: TMaterialHolder\n"
        "  Material.FrontProperties.Diffuse.Color = {0000803F000000000000000000000000}\n"
        "  Material.MaterialLibrary = Library\n"
        "  Material.LibMaterialName = 'Glass'\n"
        "  object Library: TGLMaterialLibrary\n"
        "    Materials = <\n"
        "      item\n"
        "        Name = 'Glass'\n"
        "      end>\n"
        "  end\n"
        "end\n";
    std::unique_ptr<TComponent> read(ReadComponent(text, nullptr));
    TGLMaterial& material = *static_cast<TMaterialHolder*>(read.get())->Material();
    auto* library = dynamic_cast<TGLMaterialLibrary*>(read->FindComponent("Library"));
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(material.MaterialLibrary(), library);
    ASSERT_NE(material.LinkedLibMaterial(), nullptr);
    EXPECT_EQ(material.LinkedLibMaterial(), library->FindMaterial("Glass"));
    library->FindMaterial("Glass")->Material()->SetBlendingMode(bmTransparency);
    EXPECT_TRUE(material.UsesBlending());

    // While linked, the material's own face properties and blending are not written.
    std::string written = WriteComponent(read.get());
    // Holds everything before the library object, which is the holder's own properties.
    std::string holderPart = written.substr(0, written.find("object Library"));
    EXPECT_EQ(holderPart.find("Material.FrontProperties"), std::string::npos) << written;
    EXPECT_EQ(holderPart.find("Material.BlendingMode"), std::string::npos) << written;
    EXPECT_NE(written.find("Material.LibMaterialName = 'Glass'"), std::string::npos) << written;
    EXPECT_NE(written.find("Material.MaterialLibrary = Library"), std::string::npos) << written;

    // The library's items write their materials' properties by path, and read them back so.
    std::unique_ptr<TComponent> again(ReadComponent(written, nullptr));
    auto* library2 = dynamic_cast<TGLMaterialLibrary*>(again->FindComponent("Library"));
    ASSERT_NE(library2, nullptr);
    EXPECT_EQ(library2->FindMaterial("Glass")->Material()->BlendingMode(), bmTransparency);
    EXPECT_EQ(WriteComponent(again.get()), written);
}
