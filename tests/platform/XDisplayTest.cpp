// Opening the display fails with a message that names the display it tried, whether or not the
// process has its shared connection already.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <X11/Xlib.h>

#include "platform/XDisplay.h"

namespace vantor {
namespace {

TEST(XDisplay, FailureNamesTheDisplayTried) {
    const char* saved = std::getenv("DISPLAY");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    const struct {
        const char* display;  // null: unset
        const char* message;
    } cases[] = {
        {":987", "Cannot open the X display \":987\""},
        {nullptr, "Cannot open the X display: DISPLAY is not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        try {
            XCloseDisplay(XDisplay::Open(1));
            ADD_FAILURE() << "no error";
        } catch (const EXError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    if (previous)
        setenv("DISPLAY", previous->c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
} // namespace vantor
