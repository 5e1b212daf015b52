// The real demo program, started as its own process and driven with xdotool as a user would; what
// it shows is read back from the screen.

#include <gtest/gtest.h>

#include "app/Screenshots.h"
#include "support/XWindowSearch.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace vantor::test;

void Xdo(const std::string& args) {
    std::string command = "xdotool " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

struct Pixel {
    int r, g, b;
    bool operator==(const Pixel&) const = default;
};

// A picture of one window as the screen shows it.
struct Shot {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;
    const Pixel& At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    bool operator==(const Shot&) const = default;
};

// The dashed axes are drawn unlit in pure reds, greens and blues.
bool IsGrey(const Pixel& p) { return std::abs(p.r - p.g) <= 6 && std::abs(p.g - p.b) <= 6; }

bool IsAxis(const Pixel& p) {
    auto strong = [](int c) { return c >= 100; };
    auto none = [](int c) { return c <= 30; };
    return (strong(p.r) && none(p.g) && none(p.b)) || (none(p.r) && strong(p.g) && none(p.b)) ||
           (none(p.r) && none(p.g) && strong(p.b));
}

// Pixels of the scene's objects in a region: neither background nor axis.
struct Blob {
    int count = 0;
    double cx = 0, cy = 0;
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

bool IsBackground(const Shot& shot, const Pixel& p) {
    const Pixel background = shot.At(1, 1);
    return (std::abs(p.r - background.r) + std::abs(p.g - background.g) + std::abs(p.b - background.b)) < 12;
}

Blob FindBlob(const Shot& shot, int x0, int x1) {
    Blob blob;
    for (int y = 0; y < shot.height; ++y)
        for (int x = x0; x < x1; ++x) {
            const Pixel& p = shot.At(x, y);
            if (IsAxis(p) || IsBackground(shot, p)) continue;
            ++blob.count;
            blob.cx += x;
            blob.cy += y;
            blob.left = std::min(blob.left, x);
            blob.right = std::max(blob.right, x);
            blob.top = std::min(blob.top, y);
            blob.bottom = std::max(blob.bottom, y);
        }
    if (blob.count > 0) {
        blob.cx /= blob.count;
        blob.cy /= blob.count;
    }
    return blob;
}

int CountAxisPixels(const Shot& shot) {
    int n = 0;
    for (const Pixel& p : shot.pixels) n += IsAxis(p);
    return n;
}

std::vector<bool> AxisMask(const Shot& shot) {
    std::vector<bool> mask;
    for (const Pixel& p : shot.pixels) mask.push_back(IsAxis(p));
    return mask;
}

int DifferentPixels(const Shot& a, const Shot& b) {
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) n += !(a.pixels[i] == b.pixels[i]);
    return n;
}

class DemoEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        char program[] = VANTOR_DEMO_PROGRAM;
        char* argv[] = {program, nullptr};
        ASSERT_EQ(posix_spawn(&pid_, program, nullptr, nullptr, argv, environ), 0);
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (form_ == 0 && Clock::now() < deadline) {
            form_ = FindWindowByTitle(display_, DefaultRootWindow(display_), "Form1");
            if (form_ == 0) Sleep(50);
        }
        ASSERT_NE(form_, 0u) << "no window titled Form1";
        while (Clock::now() < deadline && !WindowViewable(display_, form_)) Sleep(50);
        viewers_[0] = FindWindowBySize(display_, form_, 773, 521);
        viewers_[1] = FindWindowBySize(display_, form_, 633, 501);
        viewers_[2] = FindWindowBySize(display_, form_, 613, 521);
        zoom_all_ = FindWindowBySize(display_, form_, 89, 41);
        relative_turn_ = FindWindowBySize(display_, form_, 89, 45);
        add_cube_ = FindWindowBySize(display_, form_, 121, 53);
        for (Window w : {viewers_[0], viewers_[1], viewers_[2], zoom_all_, relative_turn_, add_cube_})
            ASSERT_NE(w, 0u);
    }

    void TearDown() override {
        if (pid_ > 0) {
            // A click on the window's close box: the program ends by itself, cleanly.
            if (form_ != 0) {
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = form_;
                event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
                event.xclient.format = 32;
                event.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
                XSendEvent(display_, form_, False, NoEventMask, &event);
                XFlush(display_);
            }
            int status = 0;
            auto deadline = Clock::now() + std::chrono::seconds(20);
            pid_t done = 0;
            while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) Sleep(20);
            if (done == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                ADD_FAILURE() << "the demo did not end when its window was closed";
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            }
        }
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    Shot Grab(Window w) {
        vantor::TRGBAImage image = vantor::ScreenImageOf(w);
        Shot shot;
        shot.width = image.Width;
        shot.height = image.Height;
        for (int y = 0; y < image.Height; ++y)
            for (int x = 0; x < image.Width; ++x) {
                const std::uint8_t* p = image.Pixel(x, y);
                shot.pixels.push_back({p[0], p[1], p[2]});
            }
        return shot;
    }

    // The picture once it has stopped changing (or the previous one has changed and settled),
    // waiting up to 20 s: a pick in the sanitizer build on a busy machine took over 5 s.
    Shot Settled(Window w, const Shot* before = nullptr) {
        auto deadline = Clock::now() + std::chrono::seconds(20);
        Shot last = Grab(w);
        while (Clock::now() < deadline) {
            Sleep(120);
            Shot next = Grab(w);
            bool changed = before == nullptr || !(next == *before);
            if (next == last && changed) return next;
            last = std::move(next);
        }
        return last;
    }

    std::string At(Window w, double x, double y) {
        return "mousemove --window " + std::to_string(w) + " " + std::to_string(int(std::lround(x))) +
               " " + std::to_string(int(std::lround(y)));
    }

    // Waits until the page of that viewer is the one that shows: its viewer viewable, the others
    // not. A page shown for the first time creates its rendering context, which takes seconds in
    // the sanitizer build on a busy machine.
    bool PageShows(int index) {
        auto only = [&] {
            for (int i = 0; i < 3; ++i)
                if (WindowViewable(display_, viewers_[i]) != (i == index)) return false;
            return true;
        };
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline && !only()) Sleep(20);
        return only();
    }

    // Ctrl+Tab, a page at a time, until the page of that viewer shows.
    void ShowPage(int index) {
        for (int page = 0; page < 3; ++page) {
            if (!WindowViewable(display_, viewers_[page])) continue;
            for (; page != index; page = (page + 1) % 3) {
                Xdo("key ctrl+Tab");
                ASSERT_TRUE(PageShows((page + 1) % 3));
            }
            return;
        }
        FAIL() << "no page shows";
    }

    Display* display_ = nullptr;
    pid_t pid_ = 0;
    Window form_ = 0;
    Window viewers_[3] = {};
    Window zoom_all_ = 0, relative_turn_ = 0, add_cube_ = 0;
};

TEST_F(DemoEndToEnd, OpensWithThreePagesAndWorksThePageOfObjects) {
    EXPECT_EQ(WindowTitle(display_, form_), "Form1");
    // The first page shows at start; Ctrl+Tab walks through three pages and comes back.
    EXPECT_TRUE(WindowViewable(display_, viewers_[0]));
    for (int step = 1; step <= 3; ++step) {
        Xdo("key ctrl+Tab");
        EXPECT_TRUE(PageShows(step % 3)) << "step " << step;
    }

    ShowPage(1);
    const Window view = viewers_[1];
    Shot start = Settled(view);
    EXPECT_EQ(CountAxisPixels(start), 0);
    // The cube sits left of the middle, the cylinder right of it.
    const int middle = start.width / 2 + 75;
    Blob cube = FindBlob(start, 0, middle);
    Blob cylinder = FindBlob(start, middle, start.width);
    ASSERT_GT(cube.count, 500);
    ASSERT_GT(cylinder.count, 500);

    // A click on the cube shows its axes, one on the cylinder moves them there, Esc removes them.
    Xdo(At(view, cube.cx, cube.cy) + " click 1");
    Shot cubeAxes = Settled(view, &start);
    EXPECT_GT(CountAxisPixels(cubeAxes), 200);
    Xdo(At(view, cylinder.cx, cylinder.cy) + " click 1");
    Shot cylinderAxes = Settled(view, &cubeAxes);
    EXPECT_GT(CountAxisPixels(cylinderAxes), 200);
    EXPECT_NE(AxisMask(cylinderAxes), AxisMask(cubeAxes));
    Xdo("key Escape");
    Shot none = Settled(view, &cylinderAxes);
    EXPECT_EQ(CountAxisPixels(none), 0);

    // A left drag turns the cube where it is.
    Xdo(At(view, cube.cx, cube.cy) + " click 1");
    Shot picked = Settled(view, &none);
    Blob before = FindBlob(picked, 0, middle);
    Xdo(At(view, cube.cx, cube.cy) + " mousedown 1");
    for (int dx = 5; dx <= 30; dx += 5) Xdo(At(view, cube.cx - dx, cube.cy + dx / 2));
    Xdo("mouseup 1");
    Shot turned = Settled(view, &picked);
    Blob after = FindBlob(turned, 0, middle);
    EXPECT_GT(DifferentPixels(picked, turned), 300);
    // The outline of a turned cube moves a little about its centre, the cube itself does not.
    EXPECT_NEAR(after.cx, before.cx, 10);
    EXPECT_NEAR(after.cy, before.cy, 10);

    // A middle drag slides it so that the point under the mouse follows the mouse.
    Xdo(At(view, after.cx, after.cy) + " mousedown 2");
    for (int step = 1; step <= 4; ++step) Xdo(At(view, after.cx - 15 * step, after.cy + 10 * step));
    Xdo("mouseup 2");
    Shot slid = Settled(view, &turned);
    Blob moved = FindBlob(slid, 0, middle);
    EXPECT_NEAR(moved.cx - after.cx, -60, 4);
    EXPECT_NEAR(moved.cy - after.cy, 40, 4);
    EXPECT_NEAR(moved.count, after.count, after.count / 4);  // seen a little from the side now

    // "相對旋轉" turns the picked cube by 60 degrees in place.
    Xdo(At(relative_turn_, 40, 20) + " click 1");
    Shot relative = Settled(view, &slid);
    Blob rotated = FindBlob(relative, 0, middle);
    EXPECT_GT(DifferentPixels(slid, relative), 300);
    EXPECT_NEAR(rotated.cx, moved.cx, 10);
    EXPECT_NEAR(rotated.cy, moved.cy, 10);

    // One wheel notch away from the user takes the camera 1.1 times as far from its target.
    Xdo(At(view, 20, 20) + " click 4");
    Shot wheeled = Settled(view, &relative);
    Blob far = FindBlob(wheeled, 0, wheeled.width);
    Blob near = FindBlob(relative, 0, relative.width);
    double ratio = double(near.right - near.left) / double(far.right - far.left);
    EXPECT_NEAR(ratio, 1.1, 0.04);

    // "Zoom All" backs the camera far away from the origin: the objects shrink to a few pixels.
    Xdo(At(zoom_all_, 40, 20) + " click 1");
    Shot all = Settled(view, &wheeled);
    Blob small = FindBlob(all, 0, all.width);
    EXPECT_GT(small.count, 0);
    EXPECT_LT(small.count * 20, far.count);
}

TEST_F(DemoEndToEnd, TheMergePageShowsOneMeshThatTurnsAndAddsCubesOnEachClick) {
    ShowPage(2);
    const Window view = viewers_[2];
    Shot start = Settled(view);
    const double cx = start.width / 2.0, cy = start.height / 2.0;  // the camera looks at the origin
    // The merged mesh: the cube left of the dodecahedron, both below the origin, drawn in the
    // free form's grey material (the originals' orange and brown emission is not carried over).
    Blob merged = FindBlob(start, 0, start.width);
    ASSERT_GT(merged.count, 150);
    EXPECT_LT(merged.left, cx - 8);
    EXPECT_GT(merged.right, cx + 8);
    EXPECT_GT(merged.cy, cy);
    int grey = 0;
    for (int y = merged.top; y <= merged.bottom; ++y)
        for (int x = merged.left; x <= merged.right; ++x)
            if (!IsBackground(start, start.At(x, y))) grey += IsGrey(start.At(x, y));
    EXPECT_EQ(grey, merged.count);

    // Ten wheel notches towards the user bring the camera 1.1^10 times closer.
    Xdo(At(view, 20, 20) + " click --repeat 10 --delay 30 5");
    Shot near = Settled(view, &start);
    Blob zoomed = FindBlob(near, 0, near.width);
    EXPECT_NEAR(double(zoomed.Width()) / merged.Width(), std::pow(1.1, 10), 0.25);
    // Pixels per unit in the plane of the origin: the cube's left side is 1.05 units from it.
    const double unit = (cx - zoomed.left) / 1.05;
    auto Show = [&](double x, double y) { return At(view, cx + x * unit, cy - y * unit); };

    // A press on the background picks nothing: a drag then turns nothing. The first click on
    // Button3 then puts a unit cube at the origin, above the mesh; the demo handles the click after
    // the drag, so once the cube shows, the drag has been handled too, and nothing beyond the cube
    // (farther than 1.2 units from the origin) has changed.
    auto Covered = [&](const Shot& shot, double x, double y) {
        return !IsBackground(shot, shot.At(int(std::lround(cx + x * unit)), int(std::lround(cy - y * unit))));
    };
    ASSERT_FALSE(Covered(near, 0, 0.3));
    Xdo(Show(-2, 1.5) + " mousedown 1");
    for (int dx = 10; dx <= 30; dx += 10) Xdo(Show(-2 - dx / unit, 1.5));
    Xdo("mouseup 1");
    Xdo(At(add_cube_, 60, 26) + " click 1");
    Shot oneCube = Settled(view, &near);
    EXPECT_TRUE(Covered(oneCube, 0, 0.3));
    int changedBeyondTheCube = 0;
    for (int y = 0; y < near.height; ++y)
        for (int x = 0; x < near.width; ++x)
            changedBeyondTheCube += std::hypot(x - cx, y - cy) > 1.2 * unit && !(near.At(x, y) == oneCube.At(x, y));
    EXPECT_EQ(changedBeyondTheCube, 0);
    // It slides up with a middle drag; the next click puts another one at the origin.
    Xdo(Show(0, 0.3) + " mousedown 2");
    for (int step = 1; step <= 4; ++step) Xdo(Show(0, 0.3 + 0.5 * step));
    Xdo("mouseup 2");
    Shot slid = Settled(view, &oneCube);
    EXPECT_FALSE(Covered(slid, 0, 0.3));
    EXPECT_TRUE(Covered(slid, 0, 2.3));
    Xdo(At(add_cube_, 60, 26) + " click 1");
    Shot twoCubes = Settled(view, &slid);
    EXPECT_TRUE(Covered(twoCubes, 0, 0.3));
    EXPECT_TRUE(Covered(twoCubes, 0, 2.3));

    // A press on the mesh's cube part picks the free form; a left drag turns the whole mesh
    // about its origin and leaves the added cubes where they are.
    Xdo(Show(-0.75, -0.75) + " mousedown 1");
    for (int dx = 10; dx <= 40; dx += 10) Xdo(Show(-0.75 - dx / unit, -0.75));
    Xdo("mouseup 1");
    Shot turned = Settled(view, &twoCubes);
    EXPECT_GT(DifferentPixels(twoCubes, turned), 200);
    EXPECT_TRUE(Covered(turned, 0, 0.3));
    EXPECT_TRUE(Covered(turned, 0, 2.3));
    EXPECT_FALSE(Covered(turned, 0, -1.3)) << "the mesh turns up and away from below the cubes";
}

} // namespace
