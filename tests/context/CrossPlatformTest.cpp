/*
 * Checks the portable layer over the operating system: a nanosecond performance counter and a
 * millisecond tick count measured around a sleep, a fixed table of system colours, and a
 * last-error record that is filled from errno or a failed library load and can be thrown as
 * EOSError.
 */
#include "context/GLCrossPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantor {
namespace {

TEST(CrossPlatform, ClockAndSleep) {
    // A frequency of 1000000000 makes the counter count nanoseconds, so a 20 ms sleep must advance
    // it by at least 20 * 1000000.
    EXPECT_EQ(PerformanceFrequency(), 1000000000);
    int64_t before = PerformanceCounter();
    uint32_t tickBefore = GetTickCount();
    SleepMilliseconds(20);
    int64_t elapsed = PerformanceCounter() - before;
    EXPECT_GE(elapsed, 20 * 1000000);
    // 19 rather than 20 leaves room for the tick count's millisecond rounding.
    EXPECT_GE(GetTickCount() - tickBefore, 19u);
    SleepMilliseconds(0);
}

TEST(CrossPlatform, SystemColors) {
    EXPECT_EQ(GetSystemColorRGB(scBtnFace), 0xF0F0F0u); // light grey button faces
    EXPECT_EQ(GetSystemColorRGB(scWindow), 0xFFFFFFu);
    EXPECT_EQ(GetSystemColorRGB(scWindowText), 0u);
    EXPECT_EQ(GetSystemColorRGB(scHighlight), 0xD77800u); // red in byte 0
    // Indices below zero or at kSystemColorCount and above give 0 instead of reading outside the
    // table.
    EXPECT_EQ(GetSystemColorRGB(-1), 0u);
    EXPECT_EQ(GetSystemColorRGB(kSystemColorCount), 0u);
}

TEST(CrossPlatform, LastSystemErrorBecomesTheOSError) {
    errno = ENOENT;
    SetLastSystemErrorFromErrno();
    EXPECT_EQ(LastSystemErrorCode(), uint32_t(ENOENT));
    try {
        RaiseLastOSError();
        FAIL();
    } catch (const EOSError& e) {
        // The message is "OS Error : " followed by the system's text for the recorded code.
        EXPECT_STREQ(e.what(), "OS Error : No such file or directory");
        EXPECT_EQ(e.Code(), uint32_t(ENOENT));
    }
    EXPECT_EQ(LoadModule("libDoesNotExist.so.7"), nullptr);
    // A failed load records text that names the library it could not open.
    EXPECT_NE(LastSystemErrorText().find("libDoesNotExist.so.7"), std::string::npos);
    TModuleHandle libm = LoadModule("libm.so.6");
    ASSERT_NE(libm, nullptr);
    EXPECT_NE(GetModuleSymbol(libm, "cos"), nullptr);
    EXPECT_EQ(GetModuleSymbol(libm, "no_such_symbol"), nullptr);
    FreeModule(libm);
}

} // namespace
} // namespace vantor
