/*
 * Tests the material library: how its items are named and found, how plain materials link to
 * library materials by name, and how those links are cleared. Each library material keeps a list
 * of its users, so freeing an item or the whole library can reset the materials that point at it.
 * The tests also cover refusing reference chains and cycles, passing changes on to users, the
 * per-item texture matrix, texture search paths, and the begin/end pairing that shaders enforce.
 * Most tests share a fixture that owns a library with no owner and adds named items to it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "materials/MaterialTestDoubles.h"
#include "materials/GLMaterialLibrary.h"
#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "platform/Properties.h"
#include "scene/RenderContextInfo.h"
#include "support/TempPath.h"

using namespace vantor;
using vantor::test::TCountingOwner;

namespace {

// Add creates the item through the collection and then renames it. The rename goes through
// SetName, so a name that is already taken gets a number.
class TLibraryTest : public ::testing::Test {
protected:
    TGLLibMaterial* Add(const std::string& name) {
        TGLLibMaterial* item = library.Materials()->Add();
        item->SetName(name);
        return item;
    }
    // Compares by pointer identity in a linear scan of the item's user list.
    bool HasUser(TGLLibMaterial* item, TObject* user) {
        const auto& users = item->Users();
        return std::find(users.begin(), users.end(), user) != users.end();
    }

    // Fixture members are destroyed after the test body ends. Materials declared in a test
    // therefore leave their library materials while those still exist.
    TGLMaterialLibrary library{nullptr};
};

// Records what the library material asks of it.
class TRecordingShader : public TGLShader {
public:
    using TGLShader::TGLShader;
    // Both counters stay at zero while the shader is disabled. This shows whether Begin/EndShading
    // reached the overrides.
    int applied = 0, reverted = 0;

protected:
    void ShaderApply(TRenderContextInfo&, TGLLibMaterial*) override { ++applied; }
    bool ShaderRevert(TRenderContextInfo&) override {
        ++reverted;
        return false;
    }
};

} // namespace

// Add picks the lowest free default name: first without a number, then 1, then 2. Renaming item 1
// frees "LibMaterial1", so the next Add reuses it rather than taking 3.
TEST_F(TLibraryTest, NewItemsTakeTheFirstFreeName) {
    TGLLibMaterials& items = *library.Materials();
    EXPECT_EQ(items.Add()->Name(), "LibMaterial");
    EXPECT_EQ(items.Add()->Name(), "LibMaterial1");
    EXPECT_EQ(items.Add()->Name(), "LibMaterial2");
    items.Items(1)->SetName("Red");
    EXPECT_EQ(items.Add()->Name(), "LibMaterial1");
    // FreeNameFor appends the smallest number that makes the name unique. A name no item uses
    // comes back as it is.
    EXPECT_EQ(items.FreeNameFor("Red"), "Red1");
    EXPECT_EQ(items.FreeNameFor("Blue"), "Blue");
    // A name already taken by another item gets a number.
    items.Items(0)->SetName("Red");
    // Item 1 already holds "Red", so item 0 becomes "Red1", and DisplayName follows the stored
    // name.
    EXPECT_EQ(items.Items(0)->Name(), "Red1");
    EXPECT_EQ(items.Items(0)->DisplayName(), "Red1");
}

// Lookup is case-sensitive. "red" matches neither "Red" nor "red1", and an empty name matches
// nothing.
TEST_F(TLibraryTest, ItemsAreFoundByHashAndExactName) {
    TGLLibMaterial* red = Add("Red");
    Add("red1");
    EXPECT_EQ(library.FindMaterial("Red"), red);
    EXPECT_EQ(library.FindMaterial("red"), nullptr);
    EXPECT_EQ(library.FindMaterial(""), nullptr);
    // Length first, then hash * 2 + character for each character, wrapping at 32 bits.
    EXPECT_EQ(TGLLibMaterial::ComputeNameHash("ab"), (2 * 2 + 'a') * 2 + 'b');
    EXPECT_EQ(red->NameHash(), TGLLibMaterial::ComputeNameHash("Red"));
    // 40 * 2^40 + 122 * (2^40 - 1) wraps to -122.
    EXPECT_EQ(TGLLibMaterial::ComputeNameHash(std::string(40, 'z')), -122);
}

// Without a library, the name is stored but nothing is linked. Once the library is set, the name
// is resolved and the material is registered as a user. UsesBlending then follows the linked
// item's transparency mode instead of the material's own opaque default.
TEST_F(TLibraryTest, MaterialLinksByNameAndDelegates) {
    TGLLibMaterial* glass = Add("Glass");
    glass->Material()->SetBlendingMode(bmTransparency);
    TGLMaterial material(nullptr);
    material.SetLibMaterialName("Glass");
    EXPECT_EQ(material.LinkedLibMaterial(), nullptr); // no library yet
    material.SetMaterialLibrary(&library);
    EXPECT_EQ(material.LinkedLibMaterial(), glass);
    EXPECT_TRUE(HasUser(glass, &material));
    EXPECT_TRUE(material.UsesBlending());

    // An unknown name simply unlinks.
    material.SetLibMaterialName("Nothing");
    // The unknown name is kept, and the material leaves the old item's user list.
    EXPECT_EQ(material.LinkedLibMaterial(), nullptr);
    EXPECT_EQ(material.LibMaterialName(), "Nothing");
    EXPECT_FALSE(HasUser(glass, &material));
    EXPECT_FALSE(material.UsesBlending());
}

// Assign takes the library and the name from the source and resolves them. The target is then a
// registered user of the same item.
TEST_F(TLibraryTest, AssignRelinksToTheSourcesLibraryMaterial) {
    TGLLibMaterial* glass = Add("Glass");
    TGLMaterial source(nullptr);
    source.SetMaterialLibrary(&library);
    source.SetLibMaterialName("Glass");
    TGLMaterial material(nullptr);
    material.Assign(&source);
    EXPECT_EQ(material.MaterialLibrary(), &library);
    EXPECT_EQ(material.LinkedLibMaterial(), glass);
    EXPECT_TRUE(HasUser(glass, &material));
}

// L15's material names nothing. Linking to L1 gives a chain of fifteen library materials, which is
// accepted. Linking to L0 makes sixteen, which is refused with the same error as a cycle.
TEST_F(TLibraryTest, ChainsOfSixteenAreTakenForCycles) {
    // L0 -> L1 -> ... -> L15, each library material's material naming the next one.
    auto name = [](int i) {
        std::string s = "L";
        s += std::to_string(i);
        return s;
    };
    std::vector<TGLLibMaterial*> chain;
    for (int i = 0; i < 16; ++i)
        chain.push_back(Add(name(i)));
    for (int i = 0; i < 15; ++i) {
        chain[i]->Material()->SetMaterialLibrary(&library);
        chain[i]->Material()->SetLibMaterialName(name(i + 1));
    }
    TGLMaterial material(nullptr);
    material.SetMaterialLibrary(&library);
    material.SetLibMaterialName("L1"); // fifteen library materials
    EXPECT_EQ(material.LinkedLibMaterial(), chain[1]);
    try {
        material.SetLibMaterialName("L0"); // sixteen
        FAIL() << "no error for a chain of sixteen";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Error: Cyclic material reference detected!");
    }
    // The refused name leaves the earlier name and link in place.
    EXPECT_EQ(material.LibMaterialName(), "L1");
    EXPECT_EQ(material.LinkedLibMaterial(), chain[1]);
}

// A names B, so B naming A would close a loop. After the refusal, B's material keeps its earlier
// empty name and no link.
TEST_F(TLibraryTest, CyclesAreRefused) {
    TGLLibMaterial* a = Add("A");
    TGLLibMaterial* b = Add("B");
    a->Material()->SetMaterialLibrary(&library);
    a->Material()->SetLibMaterialName("B");
    b->Material()->SetMaterialLibrary(&library);
    EXPECT_THROW(b->Material()->SetLibMaterialName("A"), Exception);
    EXPECT_EQ(b->Material()->LibMaterialName(), "");
    EXPECT_EQ(b->Material()->LinkedLibMaterial(), nullptr);
    // A library material's own material naming it is the shortest cycle.
    EXPECT_THROW(b->Material()->SetLibMaterialName("B"), Exception);
    EXPECT_EQ(b->Material()->LinkedLibMaterial(), nullptr);
}

// Deleting the item resets each user's link, name and library, and clears Detail's second-texture
// reference to it. It also takes the item out of the collection, so the count drops from 2 to 1.
TEST_F(TLibraryTest, FreeingALibraryMaterialUnlinksItsUsers) {
    TGLLibMaterial* base = Add("Base");
    TGLLibMaterial* detail = Add("Detail");
    detail->SetTexture2Name("Base");
    TGLMaterial material(nullptr);
    material.SetMaterialLibrary(&library);
    material.SetLibMaterialName("Base");
    delete base;
    EXPECT_EQ(material.LinkedLibMaterial(), nullptr);
    EXPECT_EQ(material.LibMaterialName(), "");
    EXPECT_EQ(material.MaterialLibrary(), nullptr);
    EXPECT_EQ(detail->SecondTextureMaterial(), nullptr);
    EXPECT_EQ(library.Materials()->Count(), 1);
}

// Destroying the library resets the library pointer of every material that set it, including one
// whose name never resolved ("Missing").
TEST(GLMaterialLibrary, FreeingTheLibraryClearsEveryReference) {
    auto library = std::make_unique<TGLMaterialLibrary>(nullptr);
    library->Materials()->Add()->SetName("Used");
    TGLMaterial linked(nullptr), unlinked(nullptr);
    linked.SetMaterialLibrary(library.get());
    linked.SetLibMaterialName("Used");
    unlinked.SetMaterialLibrary(library.get());
    unlinked.SetLibMaterialName("Missing");
    library.reset();
    EXPECT_EQ(linked.MaterialLibrary(), nullptr);
    EXPECT_EQ(linked.LinkedLibMaterial(), nullptr);
    EXPECT_EQ(unlinked.MaterialLibrary(), nullptr);
    // Nothing dangles: setting the name again resolves against no library.
    unlinked.SetLibMaterialName("Used");
    EXPECT_EQ(unlinked.LinkedLibMaterial(), nullptr);
}

// Registering the same user twice is an assertion failure. A change to the item's material colours
// or to its texture scale reaches the user as one signal each.
TEST_F(TLibraryTest, ChangesReachTheUsers) {
    TGLLibMaterial* item = Add("Item");
    TCountingOwner user;
    item->RegisterUser(&user);
    EXPECT_THROW(item->RegisterUser(&user), EAssertionFailed);

    item->Material()->FrontProperties()->Diffuse()->SetRed(1);
    EXPECT_EQ(user.signals, 1);
    item->TextureScale()->SetX(2);
    EXPECT_EQ(user.signals, 2);

    // A library material that uses this one passes the change on to its own users.
    TGLLibMaterial* outer = Add("Outer");
    TCountingOwner outerUser;
    outer->RegisterUser(&outerUser);
    // Outer is now a user of item. The blending change counts once for user and reaches outerUser
    // once, by way of outer.
    item->RegisterUser(outer);
    item->Material()->SetBlendingMode(bmAdditive);
    EXPECT_EQ(user.signals, 3);
    EXPECT_EQ(outerUser.signals, 1);
    // Users leave before they go away, as materials do.
    outer->UnregisterUser(&outerUser);
    item->UnregisterUser(outer);
    item->UnregisterUser(&user);
}

// Scale goes on the diagonal and offset into row 3. With scale (2, 3) and offset (0.5, 0.25),
// m(0,0) = 2, m(1,1) = 3, m(3,0) = 0.5 and m(3,1) = 0.25.
TEST_F(TLibraryTest, TextureMatrixFollowsOffsetAndScale) {
    TGLLibMaterial* item = Add("Item");
    EXPECT_TRUE(item->HasIdentityTextureMatrix());
    item->TextureScale()->SetValue({2, 3, 1, 0});
    item->TextureOffset()->SetValue({0.5f, 0.25f, 0, 0});
    EXPECT_FALSE(item->HasIdentityTextureMatrix());
    const TMat4& m = item->LibTextureMatrix();
    EXPECT_EQ(m(0, 0), 2);
    EXPECT_EQ(m(1, 1), 3);
    EXPECT_EQ(m(3, 0), 0.5f);
    EXPECT_EQ(m(3, 1), 0.25f);
    EXPECT_EQ(m(3, 3), 1);
    item->TextureScale()->SetValue({1, 1, 1, 0});
    item->TextureOffset()->SetValue({0, 0, 0, 0});
    // Unit scale with zero offset counts as the identity again.
    EXPECT_TRUE(item->HasIdentityTextureMatrix());
}

// The string is split on ';' and each part is trimmed of spaces. The empty part between the
// semicolons is dropped. A part that does not end in '/' or '\\' gets '/' appended, so "more\\"
// stays as written. TexturePaths returns the normalised parts joined by ';', and an empty string
// clears the list.
TEST(GLMaterialLibrary, TexturePathsAreSplitTrimmedAndTerminated) {
    TGLMaterialLibrary library(nullptr);
    library.SetTexturePaths(" textures ; ;/data/maps/ ;more\\");
    EXPECT_EQ(library.TexturePathList(),
              (std::vector<std::string>{"textures/", "/data/maps/", "more\\"}));
    EXPECT_EQ(library.TexturePaths(), "textures/;/data/maps/;more\\");
    library.SetTexturePaths("");
    EXPECT_TRUE(library.TexturePathList().empty());
}

// wood.png exists only in folder b. The search goes through a and then b, and replaces the bare
// name with the full path it found.
TEST(GLMaterialLibrary, TextureFilesAreLookedUpInTheTexturePaths) {
    namespace fs = std::filesystem;
    fs::path root = test::TempPath("texpaths");
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    std::ofstream(root / "b" / "wood.png") << "x";

    TGLMaterialLibrary library(nullptr);
    library.SetTexturePaths((root / "a").string() + ";" + (root / "b").string());
    std::string name = "wood.png";
    library.ResolveTextureFileName(name);
    EXPECT_EQ(name, (root / "b" / "wood.png").string());

    // Absolute names and names with a drive are left alone; missing files too.
    for (std::string kept : {std::string("/elsewhere/wood.png"), std::string("c:wood.png"),
                             std::string("stone.png")}) {
        std::string n = kept;
        library.ResolveTextureFileName(n);
        EXPECT_EQ(n, kept);
    }

    // The event may rename the file before the folders are searched.
    library.OnTextureNeeded = [&](TObject* sender, std::string& fileName) {
        EXPECT_EQ(sender, &library);
        if (fileName == "old.png") fileName = "wood.png";
    };
    name = "old.png";
    library.ResolveTextureFileName(name);
    EXPECT_EQ(name, (root / "b" / "wood.png").string());
    // Removes the temporary folders so later runs start empty.
    fs::remove_all(root);
}

// EndShading without a matching BeginShading asserts. A disabled shader still enters the shading
// state but never calls ShaderApply. A second BeginShading asserts, and changing Enabled while
// shading asserts and leaves it false. The final EndShading returns false, leaves the shading
// state, and never calls ShaderRevert.
TEST(GLShader, BeginAndEndMustPair) {
    TRecordingShader shader(nullptr);
    shader.SetEnabled(false);
    TRenderContextInfo info{};
    try {
        shader.EndShading(info);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), "Unbalanced shader application.");
    }
    shader.BeginShading(info, nullptr);
    EXPECT_EQ(shader.applied, 0); // disabled
    EXPECT_TRUE(shader.IsShading());
    try {
        shader.BeginShading(info, nullptr);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), "Unbalanced shader application.");
    }
    try {
        shader.SetEnabled(true);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Text(), "Shader is active.");
    }
    EXPECT_FALSE(shader.Enabled());
    EXPECT_FALSE(shader.EndShading(info));
    EXPECT_FALSE(shader.IsShading());
    EXPECT_EQ(shader.reverted, 0);
}
