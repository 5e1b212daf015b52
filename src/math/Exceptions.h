#pragma once
// The exception base of the whole engine and the assertion failure that programming errors raise.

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
// more specific one is given) and the name of the source unit that raised it.
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(std::string text, std::string unit);
    const std::string& Text() const { return text_; }
    const std::string& Unit() const { return unit_; }

private:
    std::string text_;
    std::string unit_;
};

inline constexpr const char* kAssertionFailure = "Assertion failure";

[[noreturn]] void RaiseAssertion(const char* unit, const char* text = kAssertionFailure);

// Assertions are active in every build type: callers observe them.
inline void Assert(bool condition, const char* unit, const char* text = kAssertionFailure) {
    if (!condition) RaiseAssertion(unit, text);
}

} // namespace vantor
