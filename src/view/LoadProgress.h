#pragma once
// What vantor-view shows while a slow file loads: nothing during the first second (fast loads
// stay silent and pay only a clock reading per report), then how far the file has come and the
// time so far, at most four times a second, and one last line when the file is done. On a
// terminal the running line is rewritten in place; elsewhere each update is a line of its own.

#include <chrono>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

namespace vantor {

class TLoadProgress {
public:
    // Seconds from any fixed origin.
    using TClock = std::function<double()>;
    static constexpr double kQuietSeconds = 1.0;
    static constexpr double kUpdateSeconds = 0.25;

    static double SteadySeconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    // label names the file in the running line ("[2/5] big.glb").
    TLoadProgress(std::string label, std::ostream& out, bool terminal, TClock clock = SteadySeconds)
        : label_(std::move(label)), out_(out), terminal_(terminal), clock_(std::move(clock)), start_(clock_()) {}

    double Seconds() const { return clock_() - start_; }

    // A report from the loader: the fraction done, below 0 when it cannot tell.
    void Update(float fraction) {
        const double t = Seconds();
        if (t < kQuietSeconds || (shown_ && t - last_shown_ < kUpdateSeconds)) return;
        char text[64];
        if (fraction >= 0)
            std::snprintf(text, sizeof text, ": %3.0f%% after %.1f s", 100.0 * fraction, t);
        else
            std::snprintf(text, sizeof text, ": %.1f s", t);
        Show(label_ + text, false);
        shown_ = true;
        last_shown_ = t;
    }

    // The file is done: line (what it holds, or that it failed) is shown when the load was slow.
    void Finish(const std::string& line) {
        if (shown_ || Seconds() >= kQuietSeconds) Show(line, true);
    }

private:
    void Show(const std::string& line, bool last) {
        if (terminal_)
            out_ << '\r' << line << "\x1b[K" << (last ? "\n" : "");  // the rest of an older line erased
        else
            out_ << line << '\n';
        out_.flush();
    }

    std::string label_;
    std::ostream& out_;
    bool terminal_;
    TClock clock_;
    double start_;
    bool shown_ = false;
    double last_shown_ = 0;
};

} // namespace vantor
