// The demo program on an X server of its own, started and ended by the test: windows destroyed by
// another client, and the server going away under the running program.

#include <gtest/gtest.h>

#include "support/XWindowSearch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace vantor::test;

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        Sleep(20);
    }
    return true;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0) return 0;
    return pid;
}

class DemoOwnServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The server tells its display number on a pipe once it accepts connections.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        server_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                         "-dpi", "100", "-nolisten", "tcp"},
                        env, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        ASSERT_NE(server_, 0) << "cannot start Xvfb";
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb told no display";
        display_name_ = ":" + number;
        display_ = XOpenDisplay(display_name_.c_str());
        ASSERT_NE(display_, nullptr);

        // The demo on it, its standard error kept.
        char path[] = "/tmp/vantor-demo-stderr-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        stderr_path_ = path;
        std::vector<std::string> demo_env;
        for (const std::string& e : env)
            if (e.rfind("DISPLAY=", 0) != 0) demo_env.push_back(e);
        demo_env.push_back("DISPLAY=" + display_name_);
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, stderr_path_.c_str(), O_WRONLY | O_TRUNC, 0);
        demo_ = Spawn({VANTOR_DEMO_PROGRAM}, demo_env, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_NE(demo_, 0);
        ASSERT_TRUE(WaitFor([&] { return (form_ = FindWindowByTitle(display_, DefaultRootWindow(display_), "Form1")) != 0; }, 30000))
            << "no window titled Form1";
        ASSERT_TRUE(WaitFor([&] { return WindowViewable(display_, form_); }, 10000));
        viewer_ = FindWindowBySize(display_, form_, 773, 521);
        ASSERT_NE(viewer_, 0u);
        // The program is in its loop once the cadencer of the first page turns its camera.
        const std::string first = ViewerPixels();
        ASSERT_TRUE(WaitFor([&] { return ViewerPixels() != first; }, 30000)) << "the first page stands still";
    }

    // What the screen shows of the first page's viewer.
    std::string ViewerPixels() {
        int x = 0, y = 0;
        Window child = 0;
        const Window root = DefaultRootWindow(display_);
        XTranslateCoordinates(display_, viewer_, root, 0, 0, &x, &y, &child);
        XImage* image = XGetImage(display_, root, x, y, 773, 521, AllPlanes, ZPixmap);
        if (image == nullptr) return std::string();
        std::string bytes(image->data, std::size_t(image->bytes_per_line) * image->height);
        XDestroyImage(image);
        return bytes;
    }

    void TearDown() override {
        if (demo_ > 0 && !ended_) {
            kill(demo_, SIGKILL);
            waitpid(demo_, nullptr, 0);
        }
        CloseOurConnection();
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        if (!stderr_path_.empty()) std::remove(stderr_path_.c_str());
    }

    void CloseOurConnection() {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
    }

    // Waits for the demo to end; false when it did not within the time.
    bool WaitForExit(int milliseconds) {
        ended_ = WaitFor([&] { return waitpid(demo_, &status_, WNOHANG) == demo_; }, milliseconds);
        return ended_;
    }

    bool Running() { return waitpid(demo_, &status_, WNOHANG) == 0; }

    std::string DemoErrors() const {
        std::ifstream in(stderr_path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    pid_t server_ = 0, demo_ = 0;
    std::string display_name_, stderr_path_;
    Display* display_ = nullptr;
    Window form_ = 0, viewer_ = 0;
    int status_ = 0;
    bool ended_ = false;
};

// As a window manager or `xdotool windowclose` does: the demo goes on without the viewer's
// window, and ends cleanly when its main window goes.
TEST_F(DemoOwnServer, WindowsDestroyedByAnotherClient) {
    XDestroyWindow(display_, viewer_);
    XSync(display_, False);
    // The demo hears of the destruction before the key that follows: once the key has shown the
    // second page, the demo has gone on without the window.
    const std::string key = "DISPLAY=" + display_name_ + " xdotool key ctrl+Tab";
    ASSERT_EQ(std::system(key.c_str()), 0) << key;
    const Window second = FindWindowBySize(display_, form_, 633, 501);
    ASSERT_NE(second, 0u);
    ASSERT_TRUE(WaitFor([&] { return !Running() || WindowViewable(display_, second); }, 30000));
    ASSERT_TRUE(Running()) << DemoErrors();
    XDestroyWindow(display_, form_);
    XSync(display_, False);
    ASSERT_TRUE(WaitForExit(20000)) << "the demo did not end without its main window";
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0) << "status " << status_ << "\n"
                                                                  << DemoErrors();
    EXPECT_EQ(DemoErrors(), "");
}

// The server ends under the running demo: a clear message and a failure code, at once.
TEST_F(DemoOwnServer, LostServerEndsTheProgramWithAMessage) {
    CloseOurConnection();
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
    server_ = 0;
    const auto lost = Clock::now();
    ASSERT_TRUE(WaitForExit(5000)) << "the demo hangs without its X server";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lost);
    std::printf("the demo ended %lld ms after its server\n", static_cast<long long>(took.count()));
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) != 0) << "status " << status_;
    const std::string errors = DemoErrors();
    EXPECT_NE(errors.find("vantor-demo: lost the connection to the X display " + display_name_), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
}

} // namespace
