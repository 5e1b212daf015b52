// JPEG files through libjpeg. The library reports errors by a long jump: the functions that call
// it hold no object with a destructor between the jump's target and the library's frames.

#include <algorithm>
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <ostream>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/GraphicsCodec.h"

namespace vantor {

namespace {

constexpr std::size_t kMaxJPEGBytes = std::size_t{1} << 30;

struct TJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    error->manager.format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// A warning (level -1) that the data ended early refuses the picture: decoding stops there
// instead of filling in the rest (a few bytes may claim 16384 x 16384 pixels). Other warnings
// (extraneous bytes before a marker, a lost restart marker) leave a picture that libjpeg decodes
// as well as it can, which is taken. Writing our own pixels has nothing to warn about.
void OnJpegMessage(j_common_ptr info, int level) {
    if (level >= 0 || !info->is_decompressor) return;
    ++info->err->num_warnings;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) OnJpegError(info);
}

// One row of C, M, Y, K into B, G, R. Files with an Adobe marker (Photoshop's) store the inks
// inverted, as nearly all CMYK files do.
void CmykRowToBGR(const std::uint8_t* in, std::uint8_t* out, JDIMENSION count, bool inverted) {
    for (JDIMENSION x = 0; x < count; ++x, in += 4, out += 3) {
        const unsigned k = inverted ? in[3] : 255u - in[3];
        auto channel = [&](std::uint8_t ink) { return std::uint8_t((inverted ? ink : 255u - ink) * k / 255); };
        out[0] = channel(in[2]), out[1] = channel(in[1]), out[2] = channel(in[0]);
    }
}

void InitError(TJpegError& error) {
    jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    error.message[0] = 0;
}

// Empty on success, else the problem. CMYK rows pass through inks.
const char* DecodeInto(const std::uint8_t* data, std::size_t size, TDecodedPicture* out,
                       std::vector<std::uint8_t>* inks, TJpegError* error) {
    jpeg_decompress_struct info;
    info.err = &error->manager;
    if (setjmp(error->jump)) {
        jpeg_destroy_decompress(&info);
        return error->message;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.image_width > unsigned(kMaxPictureSide) || info.image_height > unsigned(kMaxPictureSide)) {
        std::snprintf(error->message, sizeof error->message, "size %u x %u above %d",
                      info.image_width, info.image_height, kMaxPictureSide);
        jpeg_destroy_decompress(&info);
        return error->message;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    out->width = int(info.output_width);
    out->height = int(info.output_height);
    out->format = pf24bit;
    const std::size_t stride = std::size_t(info.output_width) * 3;
    // The picture grows as its rows are decoded, so that memory follows the data: a file cut short
    // (a few bytes may claim 16384 x 16384 pixels) stops at its first missing row.
    const std::size_t whole = stride * info.output_height;
    if (cmyk) inks->resize(std::size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        const std::size_t end = (std::size_t(y) + 1) * stride;
        if (end > out->pixels.size())
            out->pixels.resize(std::min(whole, std::max(end, 2 * out->pixels.size())));
        JSAMPROW row = cmyk ? inks->data() : &out->pixels[y * stride];
        jpeg_read_scanlines(&info, &row, 1);
        if (cmyk) CmykRowToBGR(inks->data(), &out->pixels[y * stride], info.output_width, info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return "";
}

const char* EncodeInto(int width, int height, TPixelFormat format, const std::uint8_t* pixels,
                       unsigned char** buffer, unsigned long* size, TJpegError* error) {
    jpeg_compress_struct info;
    info.err = &error->manager;
    if (setjmp(error->jump)) {
        jpeg_destroy_compress(&info);
        return error->message;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = format == pf32bit ? 4 : 3;
    info.in_color_space = format == pf32bit ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(width) * std::size_t(info.input_components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(pixels + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return "";
}

} // namespace

TDecodedPicture DecodeJPEG(std::istream& stream) {
    std::vector<std::uint8_t> bytes = ReadStreamBytes(stream, kMaxJPEGBytes);
    if (bytes.empty()) throw EInvalidGraphic("JPEG stream: no data");
    TDecodedPicture out;
    std::vector<std::uint8_t> inks;
    TJpegError error;
    InitError(error);
    const char* problem = DecodeInto(bytes.data(), bytes.size(), &out, &inks, &error);
    if (problem[0] != 0) throw EInvalidGraphic(std::string("JPEG stream: ") + problem);
    return out;
}

void EncodeJPEG(std::ostream& stream, int width, int height, TPixelFormat format,
                const std::uint8_t* pixels) {
    if (width <= 0 || height <= 0)
        throw EInvalidGraphic("JPEG stream: an empty picture cannot be written");
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    TJpegError error;
    InitError(error);
    const char* problem = EncodeInto(width, height, format, pixels, &buffer, &size, &error);
    if (problem[0] == 0) stream.write(reinterpret_cast<const char*>(buffer), std::streamsize(size));
    std::free(buffer);
    if (problem[0] != 0) throw EInvalidGraphic(std::string("JPEG stream: ") + problem);
    if (!stream) throw EInvalidGraphic("JPEG stream: cannot be written");
}

} // namespace vantor
