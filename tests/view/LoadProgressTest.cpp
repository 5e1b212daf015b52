#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "view/LoadProgress.h"

using namespace vantor;

namespace {

struct Report {
    double at;
    float fraction;
};

// Runs the reports on a clock that stands at each report's time, finishing at `done`.
std::string Shown(bool terminal, const std::vector<Report>& reports, double done) {
    double now = 10;
    std::ostringstream out;
    TLoadProgress progress("[1/2] big.obj", out, terminal, [&now] { return now; });
    for (const Report& r : reports) {
        now = 10 + r.at;
        progress.Update(r.fraction);
    }
    now = 10 + done;
    progress.Finish("[1/2] big.obj: 3 meshes, loaded in 2.000 s");
    return out.str();
}

} // namespace

TEST(LoadProgressTest, ASlowLoadShowsAFewUpdatesAfterTheFirstSecondThenALastLine) {
    // Quiet for the first second; then at most one update each quarter of a second.
    const std::vector<Report> reports = {{0.2, 0.1f}, {0.9, 0.2f}, {1.05, 0.3f}, {1.1, 0.35f},
                                         {1.29, 0.4f}, {1.31, 0.5f}, {1.9, -1}};
    EXPECT_EQ(Shown(true, reports, 2.0),
              "\r[1/2] big.obj:  30% after 1.1 s\x1b[K"
              "\r[1/2] big.obj:  50% after 1.3 s\x1b[K"
              "\r[1/2] big.obj: 1.9 s\x1b[K"
              "\r[1/2] big.obj: 3 meshes, loaded in 2.000 s\x1b[K\n");
    EXPECT_EQ(Shown(false, reports, 2.0),
              "[1/2] big.obj:  30% after 1.1 s\n"
              "[1/2] big.obj:  50% after 1.3 s\n"
              "[1/2] big.obj: 1.9 s\n"
              "[1/2] big.obj: 3 meshes, loaded in 2.000 s\n");
    // A format that reports nothing still gets its last line.
    EXPECT_EQ(Shown(false, {}, 1.5), "[1/2] big.obj: 3 meshes, loaded in 2.000 s\n");
}

TEST(LoadProgressTest, AFastLoadShowsNothing) {
    EXPECT_EQ(Shown(true, {{0.1, 0.2f}, {0.5, 0.6f}, {0.99, 1}}, 0.995), "");
}
