#pragma once
// The exception base of the whole engine and the assertion failure that programming errors raise.

#include <source_location>
#include <stdexcept>
#include <string>

namespace vantor {

// Every error the engine raises carries a message text; specific kinds derive from this one.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A programming error detected by an assertion: carries the text ("Assertion failure" unless a
// more specific one is given), the name of the source unit that raised it, and where in the
// source it was raised (the message stays "text (unit)").
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(std::string text, std::string unit,
                     std::source_location where = std::source_location::current());
    const std::string& Text() const { return text_; }
    const std::string& Unit() const { return unit_; }
    const std::source_location& Where() const { return where_; }

private:
    std::string text_;
    std::string unit_;
    std::source_location where_;
};

inline constexpr const char* kAssertionFailure = "Assertion failure";

[[noreturn]] void RaiseAssertion(const char* unit, const char* text = kAssertionFailure,
                                 std::source_location where = std::source_location::current());

// Assertions are active in every build type: callers observe them. The failure records the
// caller's place in the source.
inline void Assert(bool condition, const char* unit, const char* text = kAssertionFailure,
                   std::source_location where = std::source_location::current()) {
    if (!condition) RaiseAssertion(unit, text, where);
}

} // namespace vantor
