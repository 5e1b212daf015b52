// Scene objects read from and written to a form description.
#include <gtest/gtest.h>

#include "support/AddressSpaceLimit.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "scene/Vantor.h"

using namespace vantor;

namespace {

// Formats the vector's 16 bytes in memory order as uppercase hex pairs in braces, the form used
// for binary properties. The 3-byte buffer holds two digits and the terminator.
std::string Hex(const TVec4& v) {
    unsigned char bytes[16];
    std::memcpy(bytes, &v, 16);  // little-endian on this platform
    std::string s = "{";
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s + "}";
}

// Direction and Up are streamed as raw bytes and later compared bit for bit, so any recomputation
// of them from the angles on load would show.
constexpr TVec4 kCubeDirection{0.49992386f, 0.008726209f, 0.8660253f, 0};
constexpr TVec4 kCubeUp{-0.43505764f, 0.86715895f, 0.24240479f, 0};

// The camera's TargetObject names GLDummyCube1, so reading must resolve a reference by component
// name. The marker's Position is written with W 0, and the camera's with W 1.
std::string PageTwoForm() {
    return "object Form2: TComponent\n"
           "  object Vantor2: TVantor\n"
           "    object GLCube1: TVantorObject\n"
           "      Direction.Coordinates = " + Hex(kCubeDirection) + "\n"
           "      RollAngle = 30\n"
           "      TurnAngle = 30\n"
           "      Up.Coordinates = " + Hex(kCubeUp) + "\n"
           "      object Marker: TGLImmaterialSceneObject\n"
           "        Position.Coordinates = " + Hex({2, 0, 0, 0}) + "\n"
           "        ShowAxes = True\n"
           "        Visible = False\n"
           "      end\n"
           "    end\n"
           "    object GLDummyCube1: TVantorObject\n"
           "      TagFloat = 1.5\n"
           "    end\n"
           "    object GLCamera2: TGLCamera\n"
           "      DepthOfView = 100\n"
           "      FocalLength = 50\n"
           "      TargetObject = GLDummyCube1\n"
           "      Position.Coordinates = " + Hex({0, 0, 5, 1}) + "\n"
           "    end\n"
           "  end\n"
           "end\n";
}

bool SameBits(const TMat4& a, const TMat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

TEST(SceneObjectStream, PageTwoCubeLoadsAsStreamed) {
    std::unique_ptr<TComponent> form(ReadComponent(PageTwoForm(), nullptr));
    auto* scene = dynamic_cast<TVantor*>(form->FindComponent("Vantor2"));
    ASSERT_NE(scene, nullptr);
    auto* cube = dynamic_cast<TVantorObject*>(form->FindComponent("GLCube1"));
    auto* camera = dynamic_cast<TGLCamera*>(form->FindComponent("GLCamera2"));
    auto* dummy = dynamic_cast<TGLBaseSceneObject*>(form->FindComponent("GLDummyCube1"));
    auto* marker = dynamic_cast<TGLBaseSceneObject*>(form->FindComponent("Marker"));
    ASSERT_TRUE(cube && camera && dummy && marker);

    // Placed by the set-parent hook: cameras under the camera root, the rest under the object root.
    EXPECT_EQ(cube->Parent(), scene->ObjectRoot());
    // ObjectRoot holds the cube and the dummy; the marker hangs under the cube instead.
    EXPECT_EQ(scene->ObjectRoot()->ChildCount(), 2);
    EXPECT_EQ(camera->Parent(), scene->CameraRoot());
    EXPECT_EQ(marker->Parent(), cube);
    EXPECT_EQ(marker->Scene(), scene);
    EXPECT_EQ(camera->TargetObject(), dummy);
    EXPECT_EQ(cube->Owner(), form.get());

    // The angles are only recorded while loading: Direction and Up stay as streamed.
    EXPECT_TRUE(Vec4Identical(cube->Direction()->Value(), kCubeDirection));
    EXPECT_TRUE(Vec4Identical(cube->Up()->Value(), kCubeUp));
    EXPECT_EQ(cube->RollAngle(), 30);
    EXPECT_EQ(cube->TurnAngle(), 30);
    EXPECT_EQ(cube->PitchAngle(), 0);
    // With unit scale, the local matrix must be exactly right = Up × Direction, Up, Direction and
    // the identity's last row. SameBits makes any renormalisation of the streamed vectors fail.
    TMat4 expected = Mat4Identity;
    expected[0] = Vec4Cross(kCubeUp, kCubeDirection);
    expected[1] = kCubeUp;
    expected[2] = kCubeDirection;
    EXPECT_TRUE(SameBits(cube->LocalTransform(), expected));

    // Load completion repairs Position's W, which the form stored as 0.
    EXPECT_EQ(marker->Position()->Value().w, 1);
    EXPECT_TRUE(marker->ShowAxes());
    EXPECT_FALSE(marker->Visible());
    EXPECT_EQ(dummy->TagFloat(), 1.5f);
    EXPECT_EQ(camera->Position()->Value().z, 5);
    EXPECT_EQ(camera->Direction()->Value().z, -1);
}

// Writing, reading and writing again must give identical text. The pitch written after loading
// turns the frame, and both the turned frame and the angle of 12.5 must survive the round trip
// exactly.
TEST(SceneObjectStream, WrittenBackReadsToTheSameBits) {
    std::unique_ptr<TComponent> form(ReadComponent(PageTwoForm(), nullptr));
    auto* cube = dynamic_cast<TGLBaseSceneObject*>(form->FindComponent("GLCube1"));
    cube->SetPitchAngle(12.5f);  // after loading the writer turns the frame
    const std::string text = WriteComponent(form.get());
    std::unique_ptr<TComponent> again(ReadComponent(text, nullptr));
    EXPECT_EQ(WriteComponent(again.get()), text);

    auto* cube2 = dynamic_cast<TGLBaseSceneObject*>(again->FindComponent("GLCube1"));
    ASSERT_NE(cube2, nullptr);
    EXPECT_TRUE(SameBits(cube2->LocalTransform(), cube->LocalTransform()));
    EXPECT_EQ(cube2->PitchAngle(), 12.5f);
    EXPECT_EQ(cube2->ChildCount(), 1);
    auto* camera = dynamic_cast<TGLCamera*>(again->FindComponent("GLCamera2"));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->TargetObject(), again->FindComponent("GLDummyCube1"));
}

// The camera moves under the cube, and the marker is handed to the scene itself, which puts it
// under ObjectRoot as a third child. Deleting the dummy must clear the camera's TargetObject to
// null.
TEST(SceneObjectStream, FreeingTheFormFreesEveryObjectOnce) {
    std::unique_ptr<TComponent> form(ReadComponent(PageTwoForm(), nullptr));
    auto* scene = dynamic_cast<TVantor*>(form->FindComponent("Vantor2"));
    auto* cube = dynamic_cast<TGLBaseSceneObject*>(form->FindComponent("GLCube1"));
    auto* camera = dynamic_cast<TGLBaseSceneObject*>(form->FindComponent("GLCamera2"));
    // Move objects between parents and roots before the form goes.
    camera->Reparent(cube);
    form->FindComponent("Marker")->SetParentComponent(scene);
    EXPECT_EQ(scene->ObjectRoot()->ChildCount(), 3);
    delete form->FindComponent("GLDummyCube1");
    EXPECT_EQ(dynamic_cast<TGLCamera*>(camera)->TargetObject(), nullptr);
    form.reset();  // AddressSanitizer reports any double free or leak
}

TEST(SceneObjectStream, BadFormFreesWhatItCreated) {
    std::string text = PageTwoForm();
    // Sixteen characters is the length of "FocalLength = 50". A quoted string where a number is
    // expected must make ReadComponent throw EReadError.
    text.replace(text.find("FocalLength = 50"), 16, "FocalLength = 'x'");
    EXPECT_THROW(ReadComponent(text, nullptr), EReadError);
}

TEST(SceneObjectStream, BehavioursAndEffectsTravelAsBinaryData) {
    TComponent form(nullptr);
    auto* scene = new TVantor(&form);
    scene->SetName("Scene");
    auto* o = new TVantorObject(&form);
    o->SetName("Obj");
    scene->ObjectRoot()->AppendChild(o);
    new TGLBehaviour(&o->Behaviours());
    new TGLBehaviour(&o->Behaviours());
    new TGLObjectEffect(&o->Effects());
    auto* plain = new TVantorObject(&form);
    plain->SetName("Plain");
    scene->ObjectRoot()->AppendChild(plain);
    // Only Obj's collection is written, so "BehavioursData" appears once: its first and last
    // occurrences coincide. Reading back then yields the two behaviours.
    plain->Behaviours();  // an empty collection is not written

    const std::string text = WriteComponent(&form);
    EXPECT_EQ(text.find("BehavioursData"), text.rfind("BehavioursData"));
    std::unique_ptr<TComponent> again(ReadComponent(text, nullptr));
    auto* o2 = dynamic_cast<TGLBaseSceneObject*>(again->FindComponent("Obj"));
    ASSERT_NE(o2, nullptr);
    EXPECT_EQ(o2->Behaviours().Count(), 2);
    ASSERT_EQ(o2->Effects().Count(), 1);
    // After loading, each effect must point back to the object that owns it.
    EXPECT_EQ(o2->Effects().Items(0)->OwnerBaseSceneObject(), o2);
    EXPECT_FALSE(dynamic_cast<TGLBaseSceneObject*>(again->FindComponent("Plain"))->HasBehaviours());

    // Builds a behaviour payload: a version, a count, then one class name per item.
    auto data = [](std::int32_t version, std::int32_t count, std::vector<std::string> classes) {
        TComponentDataWriter w;
        w.WriteInteger(version);
        w.WriteInteger(count);
        for (const std::string& c : classes) w.WriteString(c);
        return w.Data();
    };
    struct Row {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    // Each malformed payload must throw EReadError and leave the two loaded behaviours untouched,
    // so a failed load changes nothing. "trailing bytes" lists two classes for a count of 1.
    std::vector<Row> bad = {
        {"version", data(1, 0, {})},
        {"negative count", data(0, -1, {})},
        {"count beyond the data", data(0, 1000000000, {"TGLBehaviour"})},
        {"unknown class", data(0, 1, {"TNoSuchBehaviour"})},
        {"effect among behaviours", data(0, 1, {"TGLObjectEffect"})},
        {"trailing bytes", data(0, 1, {"TGLBehaviour", "TGLBehaviour"})},
        {"truncated", data(0, 1, {"TGLBehaviour"})},
    };
    // Dropping the last byte cuts off the end of the "truncated" row's class name.
    bad.back().data.pop_back();
    for (const Row& row : bad) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(o2->Behaviours().LoadData(row.data), EReadError);
        EXPECT_EQ(o2->Behaviours().Count(), 2);
    }
}

// A form description whose behaviour data claims 2^31 - 1 behaviours in a few bytes is refused
// when the data runs out, having created no more than the data could hold.
TEST(SceneObjectStream, HostileBehaviourCountIsRefusedBeforeAllocating) {
    TComponentDataWriter data;
    data.WriteInteger(0);
    data.WriteInteger(0x7FFFFFFF);
    data.WriteString("TGLBehaviour");
    // The payload is hex-encoded into the form's brace syntax, as Hex does for vectors.
    std::string hex;
    for (std::uint8_t b : data.Data()) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        hex += pair;
    }
    const std::string text = "object Obj: TVantorObject\n  BehavioursData = {\n    " + hex + "}\nend\n";
    vantor::test::ExpectRefusedWithinAddressSpace<EReadError>(
        [&] { delete ReadComponent(text, nullptr); });
}

