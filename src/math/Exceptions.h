#pragma once
// The exception base of the whole engine and the assertion failure that programming errors raise.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vantor {

// A place in the source (file, line, function), shaped like std::source_location but built on
// compiler builtins that every compiler of the build offers (the standard library that the fuzz
// build's compiler uses has no std::source_location). As a defaulted argument, current() records
// the caller's place.
class TSourceLocation {
public:
    static constexpr TSourceLocation current(std::uint_least32_t line = __builtin_LINE(),
                                             const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION()) noexcept {
        TSourceLocation where;
        where.line_ = line;
        where.file_ = file;
        where.function_ = function;
        return where;
    }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }

private:
    std::uint_least32_t line_ = 0;
    const char* file_ = "";
    const char* function_ = "";
};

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
                     TSourceLocation where = TSourceLocation::current());
    const std::string& Text() const { return text_; }
    const std::string& Unit() const { return unit_; }
    const TSourceLocation& Where() const { return where_; }

private:
    std::string text_;
    std::string unit_;
    TSourceLocation where_;
};

inline constexpr const char* kAssertionFailure = "Assertion failure";

[[noreturn]] void RaiseAssertion(const char* unit, const char* text = kAssertionFailure,
                                 TSourceLocation where = TSourceLocation::current());

// Assertions are active in every build type: callers observe them. The failure records the
// caller's place in the source.
inline void Assert(bool condition, const char* unit, const char* text = kAssertionFailure,
                   TSourceLocation where = TSourceLocation::current()) {
    if (!condition) RaiseAssertion(unit, text, where);
}

} // namespace vantor
