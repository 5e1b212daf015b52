#pragma once
// The picture file codecs behind the graphic classes: each decoder checks every size and offset
// against the bytes it has and raises EInvalidGraphic with the problem ("stream" standing for the
// source; TGraphic::LoadFromFile puts the file's name in front).

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "platform/Graphics.h"

namespace vantor {

struct TDecodedPicture {
    int width = 0;
    int height = 0;
    TPixelFormat format = pf24bit;
    std::vector<std::uint8_t> pixels; // top row first, B, G, R(, A)
};

// Up to limit bytes from the stream, read in chunks, so that memory follows the data present.
std::vector<std::uint8_t> ReadStreamBytes(std::istream& stream, std::size_t limit);

TDecodedPicture DecodeBMP(std::istream& stream);
void EncodeBMP(std::ostream& stream, int width, int height, TPixelFormat format,
               const std::uint8_t* pixels);
TDecodedPicture DecodePNG(std::istream& stream);
void EncodePNG(std::ostream& stream, int width, int height, TPixelFormat format,
               const std::uint8_t* pixels);
TDecodedPicture DecodeJPEG(std::istream& stream);
void EncodeJPEG(std::ostream& stream, int width, int height, TPixelFormat format,
                const std::uint8_t* pixels);

} // namespace vantor
