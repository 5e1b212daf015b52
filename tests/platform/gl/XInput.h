#pragma once
// Helpers for tests that drive real windows with real X input (xdotool) and read them back.

#include "platform/Application.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace vantor::testing {

// Handles messages until the condition holds or the time is up; answers the condition.
template <class Condition>
bool PumpUntil(Condition condition, int milliseconds = 3000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Application().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Handles messages for a while (to see that something does NOT happen).
inline void PumpFor(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

// Runs xdotool with the arguments; the events then travel to us through the server.
inline void Xdo(const std::string& args) {
    std::string command = "xdotool " + args;
    int rc = std::system(command.c_str());
    if (rc != 0) throw Exception("xdotool failed: " + command);
}

} // namespace vantor::testing
