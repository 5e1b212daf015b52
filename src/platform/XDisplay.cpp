#include "platform/XDisplay.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace vantor {

namespace {

Display* g_display = nullptr;
XErrorTrap* g_innermost_trap = nullptr;
bool g_handler_installed = false;
std::string g_pending_error;
int g_pending_code = 0;
unsigned long g_pending_resource = 0;

std::string DescribeError(Display* display, const XErrorEvent& e) {
    char text[256] = {};
    XGetErrorText(display, e.error_code, text, sizeof text);
    char number[32];
    std::snprintf(number, sizeof number, "%d", e.request_code);
    char request[256] = {};
    XGetErrorDatabaseText(display, "XRequest", number, number, request, sizeof request);
    char tail[96];
    std::snprintf(tail, sizeof tail, " (request %d.%d, resource 0x%lx)", e.request_code,
                  e.minor_code, e.resourceid);
    return std::string("X error ") + text + " in " + request + tail;
}

// The connection is gone (the server ended, or the network failed): Xlib cannot go on, and
// neither can anything that draws. Say so and end the process at once: exit handlers and
// destructors would only talk to the dead connection again, and a program on its way out must
// not hang or crash on the way.
[[noreturn]] int ConnectionLost(Display* display) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: lost the connection to the X display %s\n", program_invocation_short_name,
                 display ? DisplayString(display) : "");
    std::fflush(stderr);
    _exit(EXIT_FAILURE);
}

} // namespace

struct XErrorHandling {
    static int Handle(Display* display, XErrorEvent* e) {
        // Find the innermost trap that was open when the failing request was made.
        for (XErrorTrap* trap = g_innermost_trap; trap; trap = trap->outer_) {
            if (e->serial >= trap->first_serial_) {
                if (trap->error_code_ == 0) {
                    trap->error_code_ = e->error_code;
                    trap->message_ = DescribeError(display, *e);
                }
                return 0;
            }
        }
        if (g_pending_error.empty()) {
            g_pending_error = DescribeError(display, *e);
            g_pending_code = e->error_code;
            g_pending_resource = e->resourceid;
        }
        return 0;
    }
};

Display* XDisplay::Open(int attempts) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') throw EXError("Cannot open the X display: DISPLAY is not set");
    Display* display = nullptr;
    for (int attempt = 0; !display && attempt < attempts; ++attempt) {
        if (attempt) usleep(50000);
        display = XOpenDisplay(nullptr);
    }
    if (!display) throw EXError(std::string("Cannot open the X display \"") + name + "\"");
    return display;
}

Display* XDisplay::Get() {
    if (!g_display) {
        // A server that resets after its last client left refuses connections for a moment.
        g_display = Open(20);
        InstallErrorHandler();
    }
    return g_display;
}

bool XDisplay::IsOpen() { return g_display != nullptr; }

int XDisplay::Screen() { return DefaultScreen(Get()); }

XWindow XDisplay::Root() { return RootWindow(Get(), Screen()); }

void XDisplay::InstallErrorHandler() {
    if (g_handler_installed) return;
    XSetErrorHandler(&XErrorHandling::Handle);
    XSetIOErrorHandler(&ConnectionLost);
    // A write to a connection the server has closed raises SIGPIPE, which would end the process
    // without a word: let the write fail instead, so that Xlib reports the lost connection.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    g_handler_installed = true;
}

void XDisplay::Sync() {
    XSync(Get(), False);
    RaisePendingError();
}

void XDisplay::RaisePendingError() {
    if (g_pending_error.empty()) return;
    std::string message;
    message.swap(g_pending_error);
    throw EXError(message, g_pending_code, g_pending_resource);
}

bool XDisplay::WindowExists(XWindow window) {
    XErrorTrap trap;
    XWindowAttributes attributes;
    return XGetWindowAttributes(Get(), window, &attributes) != 0 && !trap.Failed();
}

bool EXError::NamesMissingWindow() const {
    return (error_code_ == BadWindow || error_code_ == BadDrawable) && resource_ != 0 &&
           !XDisplay::WindowExists(resource_);
}

XErrorTrap::XErrorTrap() : outer_(g_innermost_trap) {
    first_serial_ = NextRequest(XDisplay::Get());
    answered_until_ = first_serial_;
    g_innermost_trap = this;
}

XErrorTrap::~XErrorTrap() {
    // Requests made in the scope may still be answered later: let the server answer them now so
    // that their errors are not blamed on someone else.
    if (g_display) WaitForAnswers(g_display);
    g_innermost_trap = outer_;
}

void XErrorTrap::WaitForAnswers(Display* display) {
    // Nothing to wait for when no request was made since the scope opened or the last wait, or
    // when the last request made has been answered already: answers come in order, and Xlib
    // hands on the errors that came before an answer by the time it returns that answer (what
    // earlier requests are still buffered goes out all the same).
    if (NextRequest(display) == answered_until_ || LastKnownRequestProcessed(display) + 1 == NextRequest(display)) {
        XFlush(display);
        return;
    }
    XSync(display, False);
    answered_until_ = NextRequest(display);
}

bool XErrorTrap::Failed() {
    WaitForAnswers(XDisplay::Get());
    return error_code_ != 0;
}

void XErrorTrap::Check(const std::string& context) {
    if (Failed()) throw EXError(context + ": " + message_);
}

} // namespace vantor
