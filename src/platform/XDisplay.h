#pragma once
// The process's connection to the X server and the X error handler that turns X errors into
// exceptions instead of ending the program.

#include "math/Exceptions.h"

#include <string>

// Forward declarations keep Xlib's macros (None, Bool, Status, ...) out of our headers.
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace vantor {

using XWindow = unsigned long;

// An error reported by the X server (or a failure to reach it), with the X error code and the
// resource it names when the server reported one.
class EXError : public Exception {
public:
    explicit EXError(const std::string& message, int errorCode = 0, unsigned long resource = 0)
        : Exception(message), error_code_(errorCode), resource_(resource) {}
    int ErrorCode() const { return error_code_; }
    unsigned long Resource() const { return resource_; }
    // BadWindow or BadDrawable: the request named a window that does not exist (any more).
    bool NamesMissingWindow() const;

private:
    int error_code_;
    unsigned long resource_;
};

class XDisplay {
public:
    // The shared connection, opened on first use from $DISPLAY; raises EXError when no display
    // can be opened. The error handler is installed with it.
    static Display* Get();
    // A new connection to the display named by $DISPLAY, tried attempts times 50 ms apart (none
    // without a name); raises EXError naming the display when none opens. The caller closes it.
    static Display* Open(int attempts);
    static bool IsOpen();
    static int Screen();
    static XWindow Root();

    // Installs the shared error handler (idempotent). Errors are recorded, never fatal: inside an
    // XErrorTrap they belong to the trap, elsewhere they wait for RaisePendingError.
    static void InstallErrorHandler();

    // Round trip to the server, then raises the first X error recorded outside any trap.
    static void Sync();
    // Raises (and clears) the first X error recorded outside any trap, if any.
    static void RaisePendingError();
    // Whether the server still knows the window.
    static bool WindowExists(XWindow window);
};

// Collects the X errors raised by the requests made during its lifetime; they then never reach
// the pending error. Traps nest; the innermost one gets the errors.
class XErrorTrap {
public:
    XErrorTrap();
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the server to answer every request so far; true when one of them failed.
    bool Failed();
    int ErrorCode() const { return error_code_; }
    const std::string& Message() const { return message_; }
    // Raises EXError with "<context>: <X error text>" when a request failed.
    void Check(const std::string& context);

private:
    friend struct XErrorHandling;
    void WaitForAnswers(Display* display);

    XErrorTrap* outer_;
    unsigned long first_serial_;
    // The next request's serial when the server had answered every request of the scope.
    unsigned long answered_until_;
    int error_code_ = 0;
    std::string message_;
};

} // namespace vantor
