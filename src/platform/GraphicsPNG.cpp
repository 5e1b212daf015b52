// PNG files through libpng's memory interface, which reports errors by its return value.

#include <png.h>

#include <limits>
#include <ostream>
#include <string>

#include "platform/GraphicsCodec.h"

namespace vantor {

namespace {

// A PNG file larger than this is not read (a picture at the largest size with alpha is 1 GiB
// unpacked; its file is smaller).
constexpr std::size_t kMaxPNGBytes = std::size_t{1} << 30;

[[noreturn]] void Fail(const std::string& what) { throw EInvalidGraphic("PNG stream: " + what); }

// Frees the image's decoder whatever way the read ends.
struct TPngImageGuard {
    png_image& image;
    ~TPngImageGuard() { png_image_free(&image); }
};

} // namespace

TDecodedPicture DecodePNG(std::istream& stream) {
    std::vector<std::uint8_t> bytes = ReadStreamBytes(stream, kMaxPNGBytes);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    TPngImageGuard guard{image};
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        Fail(image.message[0] != 0 ? image.message : "not a PNG");
    if (image.width == 0 || image.height == 0) Fail("empty picture");
    if (image.width > std::uint32_t(kMaxPictureSide) || image.height > std::uint32_t(kMaxPictureSide))
        Fail("size " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " above " + std::to_string(kMaxPictureSide));
    // The picture is unpacked into one buffer of its full size. A compressed byte stands for at most
    // 1032 bytes of rows, so a file too short to hold even a one-bit picture of the size it claims
    // is refused before that buffer is taken (a few bytes may claim 16384 x 16384 pixels).
    const std::uint64_t leastRaw = std::uint64_t{image.height} * (1 + (std::uint64_t{image.width} + 7) / 8);
    if (std::uint64_t{bytes.size()} * 1032 < leastRaw)
        Fail("size " + std::to_string(image.width) + " x " + std::to_string(image.height) +
             " needs more data than the file holds");
    // A 16-bit file that states no gamma (no gAMA or sRGB chunk) is read as sRGB, as writers mean
    // it, not as linear light, which would show it too bright.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    const bool hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = hasAlpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    TDecodedPicture out;
    out.width = int(image.width);
    out.height = int(image.height);
    out.format = hasAlpha ? pf32bit : pf24bit;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        Fail(image.message[0] != 0 ? image.message : "corrupt data");
    return out;
}

void EncodePNG(std::ostream& stream, int width, int height, TPixelFormat format,
               const std::uint8_t* pixels) {
    if (width <= 0 || height <= 0) Fail("an empty picture cannot be written");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    image.format = format == pf32bit ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    TPngImageGuard guard{image};
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr))
        Fail(image.message);
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr))
        Fail(image.message);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
    if (!stream) Fail("cannot be written");
}

} // namespace vantor
