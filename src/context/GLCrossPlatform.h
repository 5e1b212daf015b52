#pragma once
// The services of the operating and window system that the engine leans on, gathered behind one
// small interface: clock, tick count and sleep; library loading; the last system error and the
// "OS Error" exception; the fixed table of system colours; the process's X connection with an
// error handler that turns X errors into exceptions; and the message hook through which the
// window layer shows every event to the engine before dispatching it.
//
// Xlib is deliberately not included here (its macros None, Bool, Status, ... would leak into every
// unit); X types appear only as opaque pointers and 32/64-bit identifiers.

#include "math/Exceptions.h"

#include <cstdint>
#include <functional>
#include <string>

struct _XDisplay;
union _XEvent;

namespace vantor {

using TXDisplay = ::_XDisplay;
using TXEvent = ::_XEvent;
using TXWindow = unsigned long; // an X window id; 0 means none

// ---- clock -------------------------------------------------------------------------------------

// A monotonic count that only grows, and its frequency in counts per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
// Milliseconds since an arbitrary fixed start (wraps after about 49 days, like any 32-bit tick).
uint32_t GetTickCount();
// Suspends the calling thread for the given number of milliseconds.
void SleepMilliseconds(uint32_t milliseconds);

// ---- last system error -------------------------------------------------------------------------

// The failure of an operating-system or window-system call: "OS Error : " and the system's text.
class EOSError : public Exception {
public:
    EOSError(uint32_t code, const std::string& text);
    uint32_t Code() const { return code_; }

private:
    uint32_t code_;
};

// The code and text of the last failed system call. Calls that fail through errno, dlerror or an
// X error record themselves here; SetLastSystemError lets other failures name themselves.
uint32_t LastSystemErrorCode();
std::string LastSystemErrorText();
void SetLastSystemError(uint32_t code, const std::string& text);
// Records errno (and its text) as the last system error.
void SetLastSystemErrorFromErrno();
[[noreturn]] void RaiseLastOSError();

// ---- libraries ---------------------------------------------------------------------------------

using TModuleHandle = void*;

// Loads a shared library by name (nullptr on failure, the loader's text then being the last system
// error); looks up an exported symbol; releases the library.
TModuleHandle LoadModule(const char* name);
void* GetModuleSymbol(TModuleHandle module, const char* name);
void FreeModule(TModuleHandle module);

// ---- system colours ----------------------------------------------------------------------------

// Numbered system colours (the low byte of a negative platform colour value).
enum TSystemColor : uint8_t {
    scScrollBar = 0, scBackground = 1, scActiveCaption = 2, scInactiveCaption = 3, scMenu = 4,
    scWindow = 5, scWindowFrame = 6, scMenuText = 7, scWindowText = 8, scCaptionText = 9,
    scActiveBorder = 10, scInactiveBorder = 11, scAppWorkSpace = 12, scHighlight = 13,
    scHighlightText = 14, scBtnFace = 15, scBtnShadow = 16, scGrayText = 17, scBtnText = 18,
    scInactiveCaptionText = 19, scBtnHighlight = 20, sc3DDkShadow = 21, sc3DLight = 22,
    scInfoText = 23, scInfoBk = 24, scHotLight = 26, scGradientActiveCaption = 27,
    scGradientInactiveCaption = 28, scMenuHighlight = 29, scMenuBar = 30
};
inline constexpr int kSystemColorCount = 31;

// The colour of a numbered system colour with red in byte 0, green in byte 1, blue in byte 2.
// Indices outside the table give black.
uint32_t GetSystemColorRGB(int index);

// ---- X connection ------------------------------------------------------------------------------

// The process's one connection to the X server, opened on first use (raises EOSError when no
// display can be opened). Windows and rendering contexts must all live on this connection, so the
// window layer takes it from here too. Opening it installs the X error handler below.
TXDisplay* XDisplay();
// The default screen of XDisplay().
int XScreen();

// X errors never end the program: the handler records each one as the last system error and as
// the pending error of the innermost TXErrorTrap. A trap syncs with the server and raises the
// first error seen since it was set up.
class TXErrorTrap {
public:
    TXErrorTrap();
    ~TXErrorTrap();
    TXErrorTrap(const TXErrorTrap&) = delete;
    TXErrorTrap& operator=(const TXErrorTrap&) = delete;

    // Waits for the server to process every request so far; true when an X error arrived.
    bool Failed();
    // Raises EOSError for the first error seen, after a sync.
    void Check();
    uint32_t ErrorCode() const { return code_; }

    // Called by the error handler for the innermost trap.
    void Record(uint32_t code, const std::string& text);
    static TXErrorTrap* Innermost();

private:
    TXErrorTrap* outer_;
    uint32_t code_ = 0;
    std::string text_;
};

// ---- message hook ------------------------------------------------------------------------------

// The window layer calls CallMessageHooks with every X event before dispatching it, and with a
// DestroyNotify for a window it is about to destroy (so that watchers act while the window still
// exists). Hooks may add or remove hooks while being called.
using TMessageHook = std::function<void(const TXEvent&)>;
int AddMessageHook(TMessageHook hook); // returns an id for RemoveMessageHook
void RemoveMessageHook(int id);
bool HasMessageHooks();
void CallMessageHooks(const TXEvent& event);

} // namespace vantor
