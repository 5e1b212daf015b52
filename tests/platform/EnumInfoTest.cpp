#include <gtest/gtest.h>

#include <string_view>

#include "platform/EnumInfo.h"

namespace vantor {
namespace {

// Written across lines, with a comment and a trailing comma, as a long list may be.
VANTOR_ENUM(TSampleKind, std::uint8_t, skFirst, /* the middle one */ skSecond,
            skThird,);

TEST(EnumInfo, NamesComeFromTheEnumeratorList) {
    const TEnumInfo& info = EnumInfoOf(skSecond);
    EXPECT_EQ(info.TypeName(), "TSampleKind");
    ASSERT_EQ(info.Count(), 3);
    for (auto [value, name] : {std::pair{skFirst, "skFirst"}, {skSecond, "skSecond"}, {skThird, "skThird"}}) {
        EXPECT_EQ(info.Name(value), name);
        EXPECT_EQ(info.ValueOf(name), value);
    }
    EXPECT_EQ(info.ValueOf("SKTHIRD"), skThird);
    EXPECT_EQ(info.ValueOf("skFourth"), -1);
    EXPECT_EQ(info.ValueOf(""), -1);
    EXPECT_EQ(info.Name(-1), "");
    EXPECT_EQ(info.Name(3), "");
}

} // namespace
} // namespace vantor
