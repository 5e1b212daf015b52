/*
 * Turns frames read back bottom row first into top-first RGBA images and writes them as 8-bit RGBA
 * PNGs through libpng. libpng errors come back through a setjmp point and are raised as
 * EImageWriteError.
 */
#include "scene/RGBAImage.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vantor {

TRGBAImage TRGBAImage::FromBottomUp(int width, int height, const std::uint8_t* rgba) {
    TRGBAImage image;
    // A size of zero or less gives an empty image and leaves rgba unread.
    if (width <= 0 || height <= 0) return image;
    image.Width = width;
    image.Height = height;
    const std::size_t row = std::size_t(width) * 4;
    image.Pixels.resize(row * std::size_t(height));
    // Rows are flipped. With height 3, source row 0 becomes row 2.
    for (int y = 0; y < height; ++y)
        std::memcpy(&image.Pixels[std::size_t(height - 1 - y) * row], rgba + std::size_t(y) * row, row);
    return image;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Stores libpng's message in the string given as the error pointer, then jumps back to the setjmp
// in SavePNG.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

} // namespace

void TRGBAImage::SavePNG(const std::string& path) const {
    // Pixels shorter than Width * Height * 4 are refused before any row is read.
    if (Empty() || Pixels.size() < std::size_t(Width) * Height * 4)
        throw EImageWriteError("No image to write to " + path);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw EImageWriteError("Cannot create " + path + ": " + std::strerror(errno));
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, nullptr);
    if (!png) throw EImageWriteError("Cannot encode " + path);
    png_infop info = png_create_info_struct(png);
    // No object with a destructor may live between setjmp and the longjmp of an error.
    if (setjmp(png_jmpbuf(png))) {
        // After an error the libpng structures are freed, and the throw closes the file through
        // its unique_ptr.
        png_destroy_write_struct(&png, &info);
        throw EImageWriteError("Cannot encode " + path + ": " + error);
    }
    // A missing info struct is sent through png_error, so it takes the same cleanup path as any
    // other error.
    if (!info) png_error(png, "out of memory");
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(Width), png_uint_32(Height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < Height; ++y)
        png_write_row(png, &Pixels[std::size_t(y) * Width * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Data still buffered is written out here, so a failed disk write is reported rather than
    // lost.
    if (std::fflush(file.get()) != 0)
        throw EImageWriteError("Cannot write " + path + ": " + std::strerror(errno));
}

} // namespace vantor
