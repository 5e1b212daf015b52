#include "context/GLCrossPlatform.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace vantor {

namespace {

int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct TLastError {
    uint32_t code = 0;
    std::string text;
};

TLastError& LastError() {
    static TLastError error;
    return error;
}

} // namespace

// ---- clock -------------------------------------------------------------------------------------

int64_t PerformanceCounter() { return MonotonicNanoseconds(); }

int64_t PerformanceFrequency() { return 1000000000; }

void SleepMilliseconds(uint32_t milliseconds) {
    timespec wanted{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
    timespec rest{};
    while (nanosleep(&wanted, &rest) == -1 && errno == EINTR) wanted = rest;
}

// ---- last system error -------------------------------------------------------------------------

EOSError::EOSError(uint32_t code, const std::string& text)
    : Exception("OS Error : " + text), code_(code) {}

uint32_t LastSystemErrorCode() { return LastError().code; }

std::string LastSystemErrorText() { return LastError().text; }

void SetLastSystemError(uint32_t code, const std::string& text) {
    LastError().code = code;
    LastError().text = text;
}

void SetLastSystemErrorFromErrno() {
    int code = errno;
    SetLastSystemError(uint32_t(code), std::strerror(code));
}

void RaiseLastOSError() { throw EOSError(LastSystemErrorCode(), LastSystemErrorText()); }

// ---- libraries ---------------------------------------------------------------------------------

TModuleHandle LoadModule(const char* name) {
    void* module = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
    if (!module) {
        const char* text = dlerror();
        SetLastSystemError(ENOENT, text ? text : name);
    }
    return module;
}

void* GetModuleSymbol(TModuleHandle module, const char* name) {
    return module ? dlsym(module, name) : nullptr;
}

void FreeModule(TModuleHandle module) {
    if (module) dlclose(module);
}

// ---- system colours ----------------------------------------------------------------------------

uint32_t GetSystemColorRGB(int index) {
    auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); };
    static const uint32_t table[kSystemColorCount] = {
        rgb(200, 200, 200), // scroll bar
        rgb(0, 0, 0),       // desktop background
        rgb(153, 180, 209), // active caption
        rgb(191, 205, 219), // inactive caption
        rgb(240, 240, 240), // menu
        rgb(255, 255, 255), // window
        rgb(100, 100, 100), // window frame
        rgb(0, 0, 0),       // menu text
        rgb(0, 0, 0),       // window text
        rgb(0, 0, 0),       // caption text
        rgb(180, 180, 180), // active border
        rgb(244, 247, 252), // inactive border
        rgb(171, 171, 171), // application work space
        rgb(0, 120, 215),   // highlight
        rgb(255, 255, 255), // highlight text
        rgb(240, 240, 240), // button face
        rgb(160, 160, 160), // button shadow
        rgb(109, 109, 109), // grey text
        rgb(0, 0, 0),       // button text
        rgb(0, 0, 0),       // inactive caption text
        rgb(255, 255, 255), // button highlight
        rgb(105, 105, 105), // 3D dark shadow
        rgb(227, 227, 227), // 3D light
        rgb(0, 0, 0),       // info text
        rgb(255, 255, 225), // info background
        rgb(0, 0, 0),       // (unused)
        rgb(0, 102, 204),   // hot light
        rgb(185, 209, 234), // gradient active caption
        rgb(215, 228, 242), // gradient inactive caption
        rgb(51, 153, 255),  // menu highlight
        rgb(240, 240, 240), // menu bar
    };
    if (index < 0 || index >= kSystemColorCount) return 0;
    return table[index];
}

// ---- window system -----------------------------------------------------------------------------

bool NoteXError(XErrorTrap& trap) {
    if (!trap.Failed()) return false;
    SetLastSystemError(uint32_t(trap.ErrorCode()), trap.Message());
    return true;
}

} // namespace vantor
