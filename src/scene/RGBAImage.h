#pragma once
// An image of 8-bit RGBA pixels, top row first, as a frame is read back from a buffer; saved as
// PNG for looking at frames.

#include <cstdint>
#include <string>
#include <vector>

#include "math/Exceptions.h"

namespace vantor {

// A PNG file that cannot be written.
class EImageWriteError : public Exception {
public:
    using Exception::Exception;
};

struct TRGBAImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels; // Width * Height * 4 bytes, top row first

    bool Empty() const { return Width <= 0 || Height <= 0; }
    // The four bytes of the pixel at column x, row y (row 0 at the top).
    const std::uint8_t* Pixel(int x, int y) const { return &Pixels[(std::size_t(y) * Width + x) * 4]; }

    // The pixels read with glReadPixels (bottom row first) of a width x height block.
    static TRGBAImage FromBottomUp(int width, int height, const std::uint8_t* rgba);
    // Writes an 8-bit RGBA PNG; raises EImageWriteError naming the file when it cannot.
    void SavePNG(const std::string& path) const;
};

} // namespace vantor
