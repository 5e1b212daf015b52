#pragma once
// The services of the operating and window system that the engine leans on, gathered behind one
// small interface: clock, tick count and sleep; library loading; the last system error and the
// "OS Error" exception; the fixed table of system colours; and, from the desktop layer, the X
// connection, its error trap and the message hook.

#include "math/Exceptions.h"
#include "platform/Application.h"
#include "platform/XDisplay.h"

#include <cstdint>
#include <string>

namespace vantor {

// ---- clock -------------------------------------------------------------------------------------

// A monotonic count that only grows, and its frequency in counts per second.
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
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

// ---- window system -----------------------------------------------------------------------------

// The X connection with its error trap (XDisplay, XErrorTrap), the tick count (GetTickCount), and
// the message hook through which windows report their destruction (TApplication::AddMessageHook)
// are the desktop layer's; engine code reaches them through this header.

// Records the error an X error trap caught as the last system error; true when there was one.
bool NoteXError(XErrorTrap& trap);

} // namespace vantor
