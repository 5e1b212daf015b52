/*
 * Tests a colour value that stores four floats, tells its owner and then an optional change
 * handler when written, and streams as one 16-byte value. TColorHolder publishes such a colour as
 * the object property Color and is registered by class name, so WriteComponent and ReadComponent
 * can carry it through the text stream form. The cases cover defaults, which writers signal, the
 * order of owner then handler, silence without an owner, the type check of Assign, and the stream
 * form with its bitwise round trip.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "materials/MaterialTestDoubles.h"
#include "scene/GLColor.h"
#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "platform/Properties.h"

using namespace vantor;
using vantor::test::SameBits;
using vantor::test::TCountingOwner;

namespace {

// A component publishing one colour, the way lights and buffers publish theirs.
class TColorHolder : public TComponent {
public:
    VANTOR_CLASS(TColorHolder)
    explicit TColorHolder(TComponent* owner)
        : TComponent(owner), color_(this, clrWhite, [this](TObject*) { ++changes; }) {}
    TGLColor* Color() const { return const_cast<TGLColor*>(&color_); }
    // Counts calls of the colour's change handler; reading a stream must leave it at 0.
    int changes = 0;

private:
    TGLColor color_;
};

// Built once on first call: TColorHolder derives from TComponent and publishes Color as an object
// property, through which the stream form Color.Color below is reached.
const TClassInfo& TColorHolder::StaticClass() {
    static const TClassInfo info =
        DefineClass<TColorHolder, TComponent>("TColorHolder", [](TClassBuilder<TColorHolder>& b) {
            b.Object("Color", &TColorHolder::Color);
        });
    return info;
}
// Registering at load lets ReadComponent recreate a TColorHolder from its class name.
TClassRegistration colorHolderRegistration(TColorHolder::StaticClass());

} // namespace

TEST(GLColor, ConstructorsGiveTheirDefaults) {
    TGLColor plain(nullptr);
    EXPECT_TRUE(SameBits(plain.Color(), TVec4{0, 0, 0, 1}));
    int handled = 0;
    TCountingOwner owner;
    TGLColor given(&owner, TVec4{0.25f, 0.5f, 0.75f, 0.5f}, [&](TObject*) { ++handled; });
    EXPECT_TRUE(SameBits(given.Color(), TVec4{0.25f, 0.5f, 0.75f, 0.5f}));
    EXPECT_EQ(given.ColorData(), &given.Color().x);
    // Blue changes from 0.75 to 0, and with an owner present the handler runs once.
    given.SetBlue(0);
    EXPECT_EQ(handled, 1);
}

TEST(GLColor, WritersSignalByTheirOwnRules) {
    struct Case {
        const char* name;
        void (*write)(TGLColor&);
        int signals;
    };
    // SetColorVector and Assign signal even when the value is unchanged; the single-component
    // setters signal only on a new value, so setting blue to its current 0.3f stays silent.
    const Case cases[] = {
        {"whole colour, same value", [](TGLColor& c) { c.SetColorVector(c.Color()); }, 1},
        {"whole colour, new value",
         [](TGLColor& c) {
             c.SetColorVector({1, 0, 0, 1});
         },
         1},
        {"red, same value", [](TGLColor& c) { c.SetRed(c.Red()); }, 0},
        {"red, new value", [](TGLColor& c) { c.SetRed(0.5f); }, 1},
        {"green, new value", [](TGLColor& c) { c.SetGreen(0.5f); }, 1},
        {"blue, same value", [](TGLColor& c) { c.SetBlue(0.3f); }, 0},
        {"alpha, new value", [](TGLColor& c) { c.SetAlpha(0); }, 1},
        {"assign from an equal colour",
         [](TGLColor& c) {
             TGLColor other(nullptr, c.Color());
             c.Assign(&other);
         },
         1},
    };
    // Each case gets a fresh owner and colour, so counts do not carry over; when a signal is
    // expected, its sender must be the colour.
    for (const Case& row : cases) {
        TCountingOwner owner;
        TGLColor color(&owner, TVec4{0.1f, 0.2f, 0.3f, 1});
        row.write(color);
        EXPECT_EQ(owner.signals, row.signals) << row.name;
        if (row.signals > 0) {
            EXPECT_EQ(owner.last_sender, &color) << row.name;
        }
    }
}

TEST(GLColor, OwnerIsToldBeforeTheChangeHandler) {
    TCountingOwner owner;
    TObject* handled = nullptr;
    TGLColor color(&owner, clrBlack, [&](TObject* sender) {
        handled = sender;
        owner.log.push_back("handler");
    });
    // One change must put the owner's entry before the handler's, and the handler receives the
    // colour as sender.
    color.SetRed(1);
    EXPECT_EQ(owner.log, (std::vector<std::string>{"owner", "handler"}));
    EXPECT_EQ(handled, &color);
}

TEST(GLColor, WithoutOwnerNothingIsSignalledNotEvenTheHandler) {
    int handled = 0;
    TGLColor color(nullptr, clrBlack, [&](TObject*) { ++handled; });
    color.SetColorVector({1, 1, 1, 1});
    color.SetRed(0.5f);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(color.Red(), 0.5f);
}

TEST(GLColor, AssignTakesOnlyColours) {
    TCountingOwner owner;
    TGLColor color(&owner, clrGray20);
    TGLCoordinates coordinates(nullptr, TVec4{1, 2, 3, 4}, ckFree);
    // A coordinates object is refused with EConvertError before anything changes: the colour keeps
    // its bits and the owner gets no signal.
    EXPECT_THROW(color.Assign(&coordinates), EConvertError);
    EXPECT_TRUE(SameBits(color.Color(), clrGray20));
    EXPECT_EQ(owner.signals, 0);
}

TEST(GLColor, StreamFormIsSixteenLittleEndianBytes) {
    TColorHolder holder(nullptr);
    holder.SetName("Holder");
    holder.Color()->SetColorVector({0.55f, 0.47f, 0.14f, 1.0f});
    std::string text = WriteComponent(&holder);
    // The whole colour is one property of 16 bytes written as 32 hex digits, four floats in
    // little-endian order.
    EXPECT_NE(text.find("Color.Color = {CDCC0C3FD7A3F03E295C0F3E0000803F}"), std::string::npos)
        << text;
    // The components are never written one by one.
    EXPECT_EQ(text.find("Red"), std::string::npos) << text;
}

TEST(GLColor, StreamFormIsWrittenEvenForTheDefault) {
    TColorHolder holder(nullptr);
    holder.SetName("Holder");
    EXPECT_NE(WriteComponent(&holder).find("Color.Color = {0000803F0000803F0000803F0000803F}"),
              std::string::npos);
}

TEST(GLColor, ReadingRestoresEveryBitAndSignalsNothing) {
    TColorHolder source(nullptr);
    source.SetName("Holder");
    // A negative zero and a non-number survive the trip bit for bit.
    source.Color()->SetColorVector({-0.0f, std::bit_cast<float>(0x7FC00123u), 1e-40f, 0.3f});
    std::unique_ptr<TComponent> read(ReadComponent(WriteComponent(&source), nullptr));
    auto* holder = dynamic_cast<TColorHolder*>(read.get());
    ASSERT_NE(holder, nullptr);
    EXPECT_TRUE(SameBits(holder->Color()->Color(), source.Color()->Color()));
    EXPECT_EQ(holder->changes, 0);
}

TEST(GLColor, WinColorToVec4) {
    struct Case {
        const char* name;
        std::int32_t color;
        float alpha;
        TVec4 expected;
    };
    // System colours come from the fixed table: red, green and blue bytes out of 255.
    const auto byte = [](int value) { return value / 255.0f; };
    // Plain colours hold red in the low byte, then green, then blue: 0x00336699 gives red 0x99,
    // green 0x66 and blue 0x33, and alpha becomes w as given.
    const Case cases[] = {
        {"black", clBlack, 1, {0, 0, 0, 1}},
        {"red is byte 0", clRed, 0.5f, {1, 0, 0, 0.5f}},
        {"blue is byte 2", clBlue, 1, {0, 0, 1, 1}},
        {"mixed bytes", 0x00336699, 0.25f, {0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 0.25f}},
        {"button face", clBtnFace, 1, {byte(240), byte(240), byte(240), 1}},
        {"window", clWindow, 1, {1, 1, 1, 1}},
        {"window text", clWindowText, 0, {0, 0, 0, 0}},
        {"highlight", clHighlight, 1, {0, byte(120), byte(215), 1}},
    };
    for (const Case& row : cases) {
        TVec4 v = WinColorToVec4(row.color, row.alpha);
        EXPECT_FLOAT_EQ(v.x, row.expected.x) << row.name;
        EXPECT_FLOAT_EQ(v.y, row.expected.y) << row.name;
        EXPECT_FLOAT_EQ(v.z, row.expected.z) << row.name;
        EXPECT_FLOAT_EQ(v.w, row.expected.w) << row.name;
    }
}
