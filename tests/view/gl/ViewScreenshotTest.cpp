// vantor-view --screenshot of the example scene, with the X display and with none at all: the
// same picture either way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Graphics.h"
#include "support/TempPath.h"

namespace vantor::test {
namespace {

struct TRun {
    int status = -1;
    std::string output;
};

// Runs vantor-view on the example scene into png; without the display, DISPLAY is unset.
TRun Screenshot(const std::string& png, bool display) {
    const std::string log = png + ".log";
    const std::string command = std::string(display ? "" : "env -u DISPLAY ") + "'" + VANTOR_VIEW_PROGRAM + "' '" +
                                VANTOR_SOURCE_DIR + "/examples/scene.form' --screenshot '" + png + "' > '" + log +
                                "' 2>&1";
    TRun run;
    run.status = std::system(command.c_str());
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

TEST(ViewScreenshot, TheExampleSceneLooksTheSameWithoutAnXDisplay) {
    const std::filesystem::path dir = TempPath("view-screenshot");
    std::filesystem::create_directories(dir);
    const std::string withX = (dir / "x11.png").string(), withoutX = (dir / "egl.png").string();
    const TRun x11 = Screenshot(withX, true);
    ASSERT_EQ(x11.status, 0) << x11.output;
    const TRun egl = Screenshot(withoutX, false);
    ASSERT_EQ(egl.status, 0) << egl.output;
    // What the scene holds: the pyramid's six triangles, loaded from beside the description.
    EXPECT_NE(egl.output.find("scene.form: 1 meshes, "), std::string::npos) << egl.output;
    EXPECT_NE(egl.output.find(", 6 triangles"), std::string::npos) << egl.output;

    TPngImage a, b;
    a.LoadFromFile(withX);
    b.LoadFromFile(withoutX);
    ASSERT_EQ(a.Width(), 800);
    ASSERT_EQ(a.Height(), 600);
    ASSERT_EQ(b.Width(), a.Width());
    ASSERT_EQ(b.Height(), a.Height());
    ASSERT_EQ(b.PixelFormat(), a.PixelFormat());
    int differing = 0, coloured = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const std::uint8_t* p = a.ScanLine(y);
        const std::uint8_t* q = b.ScanLine(y);
        for (int x = 0; x < a.Width(); ++x, p += a.BytesPerPixel(), q += a.BytesPerPixel()) {
            differing += std::memcmp(p, q, 3) != 0;
            coloured += !(p[0] == p[1] && p[1] == p[2]);  // the background is grey
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(coloured, 800 * 600 / 10);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace vantor::test
