// The vantor-view program, started as its own process: its exit codes, its usage, a bad file among
// good ones, and "a" framing everything again in its window (driven with xdotool, read back from
// the screen).
#include <gtest/gtest.h>

#include "support/TempPath.h"
#include "support/XWindowSearch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace vantor::test;

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A tetrahedron as Wavefront OBJ text, moved by dx along x.
std::string Tetrahedron(float dx) {
    std::ostringstream obj;
    obj << "v " << dx << " 0 0\nv " << dx + 1 << " 0 0\nv " << dx << " 1 0\nv " << dx << " 0 1\n"
        << "f 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n";
    return obj.str();
}

// One run of the program: its standard output and error kept in files of this test process.
class ViewRun {
public:
    explicit ViewRun(const std::vector<std::string>& args) {
        std::vector<std::string> all{VANTOR_VIEW_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ViewRun() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove(out_);
        std::filesystem::remove(err_);
    }
    ViewRun(const ViewRun&) = delete;
    ViewRun& operator=(const ViewRun&) = delete;

    bool Started() const { return pid_ > 0; }

    // The exit code once the program has ended by itself (within a minute), or -1.
    int ExitCode() {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!ended_ && Clock::now() < deadline) {
            if (waitpid(pid_, &status_, WNOHANG) == pid_)
                ended_ = true;
            else
                Sleep(20);
        }
        return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    std::string Output() const { return ReadFile(out_); }
    std::string Errors() const { return ReadFile(err_); }

private:
    std::filesystem::path out_ = TempPath("view-out-" + std::to_string(++runs_));
    std::filesystem::path err_ = TempPath("view-err-" + std::to_string(runs_));
    pid_t pid_ = 0;
    int status_ = 0;
    bool ended_ = false;
    static inline int runs_ = 0;
};

class ViewProgram : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            files_[i] = TempPath("view-part" + std::to_string(i) + ".obj");
            std::ofstream(files_[i]) << Tetrahedron(2.0f * i);
        }
    }
    void TearDown() override {
        for (const auto& path : {files_[0], files_[1], shot_, goodShot_}) std::filesystem::remove(path);
    }

    std::filesystem::path files_[2];
    std::filesystem::path shot_ = TempPath("view-shot.png"), goodShot_ = TempPath("view-good-shot.png");
};

TEST_F(ViewProgram, WithoutFilesOrWithAnUnknownOptionItPrintsItsUsage) {
    const std::vector<std::vector<std::string>> cases = {{}, {"--no-such-option", files_[0]}, {"-x"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
        ViewRun run(args);
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.ExitCode(), 2);
        EXPECT_NE(run.Errors().find("usage: "), std::string::npos) << run.Errors();
        EXPECT_EQ(run.Output(), "");
    }
}

// A file that cannot be read is reported and skipped: the others are loaded and shown as they
// would be without it, and the exit code tells that one failed.
TEST_F(ViewProgram, ABadFileAmongGoodOnesIsReportedAndTheRestShown) {
    const std::string missing = TempPath("view-missing.obj").string();
    ViewRun good({files_[0], files_[1], "--screenshot", goodShot_});
    ASSERT_TRUE(good.Started());
    EXPECT_EQ(good.ExitCode(), 0) << good.Errors();
    ViewRun mixed({files_[0], missing, files_[1], "--screenshot", shot_});
    ASSERT_TRUE(mixed.Started());
    EXPECT_EQ(mixed.ExitCode(), 1) << mixed.Errors();

    for (const std::filesystem::path& file : files_) {
        SCOPED_TRACE(file);
        EXPECT_NE(mixed.Output().find(file.string() + ": 1 meshes, "), std::string::npos) << mixed.Output();
    }
    EXPECT_NE(mixed.Errors().find("vantor-view: "), std::string::npos) << mixed.Errors();
    EXPECT_NE(mixed.Errors().find(missing), std::string::npos) << mixed.Errors();
    EXPECT_EQ(mixed.Output().find(missing), std::string::npos) << mixed.Output();
    const std::string picture = ReadFile(shot_);
    ASSERT_FALSE(picture.empty());
    EXPECT_TRUE(picture == ReadFile(goodShot_)) << "the bad file changed the picture";
}

// The program's own window: "a" frames everything again after the wheel has zoomed in, and
// closing the window ends the program with 0.
TEST_F(ViewProgram, AFramesEverythingAgainInTheWindow) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    ViewRun run({files_[0], files_[1]});
    ASSERT_TRUE(run.Started());
    const Window root = DefaultRootWindow(display);
    Window form = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline && (form == 0 || !WindowViewable(display, form))) {
        if (form == 0) form = FindWindowByTitle(display, root, "vantor-view");
        Sleep(50);
    }
    ASSERT_TRUE(form != 0 && WindowViewable(display, form)) << run.Errors();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, form, &attributes));
    const int width = attributes.width, height = attributes.height;

    // What the screen shows in the upper half of the window (the viewer; the status line is below).
    auto grab = [&] {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, form, root, 0, 0, &x, &y, &child);
        XImage* image = XGetImage(display, root, x, y, unsigned(width), unsigned(height / 2), AllPlanes, ZPixmap);
        std::string bytes;
        if (image) {
            bytes.assign(image->data, std::size_t(image->bytes_per_line) * image->height);
            XDestroyImage(image);
        }
        return bytes;
    };
    // The picture once something is drawn (more than one colour), it has stopped changing, and it
    // differs from before (20 s at most).
    auto settled = [&](const std::string& before) {
        const auto drawn = [](const std::string& bytes) {
            return bytes.size() > 4 && bytes.find_first_not_of(bytes.substr(0, 4).c_str(), 0, 4) != std::string::npos;
        };
        const auto until = Clock::now() + std::chrono::seconds(20);
        std::string last = grab();
        while (Clock::now() < until) {
            Sleep(150);
            std::string next = grab();
            if (next == last && next != before && drawn(next)) return next;
            last = std::move(next);
        }
        return last;
    };
    auto xdo = [&](const std::string& args) {
        const std::string command = "xdotool mousemove --window " + std::to_string(form) + " " +
                                    std::to_string(width / 2) + " " + std::to_string(height / 4) + " " + args;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };

    // Each step waits for the picture to change: zoomed in by five wheel notches, framed by "a",
    // zoomed in again and framed again, "a" shows the same picture both times.
    const std::string start = settled("");
    xdo("click --repeat 5 --delay 30 4");
    const std::string zoomed = settled(start);
    ASSERT_NE(zoomed, start) << "the wheel did not zoom";
    xdo("key a");
    const std::string framed = settled(zoomed);
    ASSERT_NE(framed, zoomed) << "\"a\" did nothing";
    xdo("click --repeat 5 --delay 30 4");
    const std::string zoomedAgain = settled(framed);
    ASSERT_NE(zoomedAgain, framed) << "the wheel did not zoom";
    xdo("key a");
    EXPECT_TRUE(settled(zoomedAgain) == framed) << "\"a\" did not frame everything as before";

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = form;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, form, False, NoEventMask, &event);
    XFlush(display);
    EXPECT_EQ(run.ExitCode(), 0) << run.Errors();
    XCloseDisplay(display);
}

} // namespace
