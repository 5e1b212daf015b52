// BMP files, read and written by our own code.

#include <bit>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/GraphicsCodec.h"

namespace vantor {

namespace {

// Every decoder error goes through here as EInvalidGraphic with a "BMP stream:" prefix;
// TGraphic::LoadFromFile puts the file name in front of that.
[[noreturn]] void Fail(const std::string& what) { throw EInvalidGraphic("BMP stream: " + what); }

// A run of up to 255 pixels takes two bytes of run-length data. Rows left to the background by
// end-of-line and delta codes stretch that, but a picture that needs more pixels than this per
// byte of its data is no writer's work: it is refused before its buffers are taken (60 bytes may
// claim 16384 x 16384 pixels).
constexpr std::uint64_t kMaxRunLengthPixelsPerByte = 1024;

// Little-endian reads from a byte pointer; callers make sure the bytes exist.
std::uint32_t U16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t U32(const std::uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

// Little-endian writes of the low 16 bits, and of all 32 bits in Put32.
void Put16(std::ostream& s, std::uint32_t v) {
    char b[2] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    s.write(b, 2);
}
void Put32(std::ostream& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// Reads exactly count bytes or fails naming what was being read.
std::vector<std::uint8_t> ReadExactly(std::istream& stream, std::uint64_t count, const char* what) {
    // Relies on ReadStreamBytes growing chunk by chunk, so a count taken from a lying header
    // allocates only as far as the data goes before failing.
    std::vector<std::uint8_t> bytes = ReadStreamBytes(stream, count);
    if (bytes.size() < count)
        Fail(std::string("truncated ") + what + " (" + std::to_string(bytes.size()) + " of " +
             std::to_string(count) + " bytes)");
    return bytes;
}

// One colour channel held under a bit mask, scaled to 0..255.
class TChannel {
public:
    // shift_ is the mask's lowest set bit, and max_ is the largest value its bits can hold. Mask
    // 0x7C00 gives shift 10, five bits and max 31. A field value of 16 then scales to 16*255/31 =
    // 131, and 31 scales to 255.
    explicit TChannel(std::uint32_t mask) : mask_(mask) {
        if (mask == 0) return;
        shift_ = std::countr_zero(mask);
        max_ = (std::uint64_t{1} << std::popcount(mask >> shift_)) - 1;
    }
    bool Present() const { return mask_ != 0; }
    std::uint8_t operator()(std::uint32_t v) const {
        // A missing channel reads as 255, so files with no alpha mask come out opaque.
        if (mask_ == 0) return 255;
        // The min guards masks with gaps: mask 0b101 has max 3 but can hold 5.
        std::uint64_t value = std::min<std::uint64_t>((v & mask_) >> shift_, max_);
        return static_cast<std::uint8_t>(value * 255 / max_);
    }

private:
    std::uint32_t mask_;
    int shift_ = 0;
    std::uint64_t max_ = 1;
};

// Expands run-length coded rows (8 or 4 bits per index) into one index per pixel, bottom row
// first; every run is checked against the row and the picture.
std::vector<std::uint8_t> DecodeRunLength(const std::vector<std::uint8_t>& d, int width, int height,
                                          int bits) {
    // Every index starts at 0, so pixels skipped by end-of-line, delta or an early end take
    // palette entry 0. The data is read as byte pairs. A non-zero count repeats the next byte's
    // index, or alternates its two nibbles. 0 0 ends the row, 0 1 ends the picture, 0 2 moves by
    // the two bytes that follow, and 0 n copies n literal indices.
    std::vector<std::uint8_t> indices(std::size_t(width) * std::size_t(height), 0);
    std::int64_t x = 0, y = 0;
    auto put = [&](std::uint8_t index) {
        // Each pixel is checked against the width and the rows, so no run, literal or delta can
        // write outside the buffer.
        if (x >= width || y >= height) Fail("run-length data past the picture's rows");
        indices[std::size_t(y) * width + std::size_t(x)] = index;
        ++x;
    };
    auto nibble = [&](std::uint8_t byte, std::int64_t k) {
        // In 4-bit data an even k takes the high nibble, so a run of 5 of byte 0x12 gives
        // 1,2,1,2,1.
        return bits == 8 ? byte : std::uint8_t(k % 2 == 0 ? byte >> 4 : byte & 0x0F);
    };
    std::size_t i = 0;
    while (i + 1 < d.size()) {
        std::uint8_t n = d[i], c = d[i + 1];
        i += 2;
        if (n > 0) {
            for (int k = 0; k < n; ++k) put(nibble(c, k));
        } else if (c == 0) {
            x = 0;
            ++y;
        } else if (c == 1) {
            return indices;
        } else if (c == 2) {
            if (i + 2 > d.size()) Fail("truncated run-length offset");
            // A delta only moves the position; the range is checked when the next pixel is put.
            x += d[i];
            y += d[i + 1];
            i += 2;
        } else {
            // c literal indices take c bytes at 8 bits, or c/2 rounded up at 4, and the run is
            // padded to an even byte count. Three 4-bit indices use 2 bytes, while three 8-bit
            // indices use 3 bytes plus 1 pad.
            std::size_t bytes = bits == 8 ? c : (c + 1u) / 2;
            if (i + bytes > d.size()) Fail("truncated run-length literal");
            for (int k = 0; k < c; ++k) put(nibble(d[i + (bits == 8 ? k : k / 2)], k));
            i += bytes + (bytes & 1);
        }
    }
    return indices;
}

} // namespace

// Reads forward only. The first 18 bytes cover the 14-byte file header and the info header's size
// field. Then come the rest of the info header, any separate bit masks, the palette, the gap up to
// offBits and the pixels. consumed counts the bytes read so far so the gap can be measured.
TDecodedPicture DecodeBMP(std::istream& stream) {
    std::vector<std::uint8_t> head = ReadExactly(stream, 18, "file header");
    if (head[0] != 'B' || head[1] != 'M') Fail("no \"BM\" signature");
    std::uint32_t offBits = U32(&head[10]);
    std::uint32_t infoSize = U32(&head[14]);
    if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 &&
        infoSize != 108 && infoSize != 124)
        Fail("unknown info header size " + std::to_string(infoSize));
    std::vector<std::uint8_t> info = ReadExactly(stream, infoSize - 4, "info header");
    std::uint64_t consumed = 14 + std::uint64_t{infoSize};

    const bool core = infoSize == 12;
    std::int64_t width, height;
    std::uint32_t planes, bpp, compression = 0, sizeImage = 0, colorsUsed = 0;
    // The 12-byte core header holds 16-bit unsigned sizes and no compression. The larger headers
    // hold signed 32-bit sizes, where a negative height means top-down rows.
    if (core) {
        width = U16(&info[0]);
        height = U16(&info[2]);
        planes = U16(&info[4]);
        bpp = U16(&info[6]);
    } else {
        width = std::int32_t(U32(&info[0]));
        height = std::int32_t(U32(&info[4]));
        planes = U16(&info[8]);
        bpp = U16(&info[10]);
        compression = U32(&info[12]);
        sizeImage = U32(&info[16]);
        colorsUsed = U32(&info[28]);
    }
    const bool topDown = height < 0;
    height = std::llabs(height);
    // 0 x 0 is the empty picture, as written for one; any other empty size is refused.
    const bool empty = width == 0 && height == 0;
    // A negative width, or any empty size other than 0 x 0, fails; 5 x 0 is refused.
    if ((width <= 0 || height == 0) && !empty)
        Fail("size " + std::to_string(width) + " x " + std::to_string(height) + " is empty or negative");
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        Fail("size " + std::to_string(width) + " x " + std::to_string(height) + " above " +
             std::to_string(kMaxPictureSide));
    if (planes != 1) Fail("plane count " + std::to_string(planes) + " is not 1");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        Fail("unsupported " + std::to_string(bpp) + " bits per pixel");
    const bool rle = compression == 1 || compression == 2;
    const bool fields = compression == 3 || compression == 6;
    // Accepted pairs: compression 0 with any depth, 1 with 8 bits, 2 with 4 bits, and 3 or 6 (bit
    // fields) with 16 or 32 bits.
    if (!(compression == 0 || (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4) ||
          (fields && (bpp == 16 || bpp == 32))))
        Fail("compression " + std::to_string(compression) + " with " + std::to_string(bpp) +
             " bits per pixel is not supported");
    // Run-length data is decoded bottom row first, so a top-down header with it is refused.
    if (rle && topDown) Fail("run-length data cannot be stored top-down");

    std::uint32_t masks[4] = {0, 0, 0, 0};
    // Headers of 52 bytes or more hold three masks themselves, and 56 or more also hold alpha.
    // Smaller headers are followed by 3 masks, or 4 for compression 6. Plain 16-bit data gets
    // fixed 5-5-5 masks and no alpha.
    if (fields) {
        if (infoSize >= 52) {
            for (int k = 0; k < (infoSize >= 56 ? 4 : 3); ++k) masks[k] = U32(&info[36 + 4 * k]);
        } else {
            int count = compression == 6 ? 4 : 3;
            std::vector<std::uint8_t> extra = ReadExactly(stream, 4u * count, "bit fields");
            consumed += extra.size();
            for (int k = 0; k < count; ++k) masks[k] = U32(&extra[4 * k]);
        }
        if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0) Fail("a colour bit mask is zero");
    } else if (bpp == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }

    std::vector<std::uint8_t> palette;
    std::uint32_t paletteCount = 0;
    const int entrySize = core ? 3 : 4;
    // Entries are 3 bytes under the core header and 4 otherwise, B, G, R first. colorsUsed 0 means
    // all 2^bpp entries, so 4 bits with colorsUsed 0 reads 16 entries.
    if (bpp <= 8) {
        paletteCount = colorsUsed != 0 ? colorsUsed : (1u << bpp);
        if (paletteCount > (1u << bpp))
            Fail("palette of " + std::to_string(paletteCount) + " colours for " +
                 std::to_string(bpp) + " bits per pixel");
        palette = ReadExactly(stream, std::uint64_t{paletteCount} * entrySize, "palette");
        consumed += palette.size();
    }
    // offBits 0 means the pixels follow directly. Otherwise the bytes between the headers and the
    // pixels are read and dropped, since decoding only reads forward.
    if (offBits != 0) {
        if (offBits < consumed)
            Fail("pixel offset " + std::to_string(offBits) + " lies inside the headers");
        ReadExactly(stream, offBits - consumed, "gap before the pixels");
    }

    // Rows are padded to whole 32-bit words: width 5 at 24 bits is 120 bits, rounded up to 128,
    // which gives a stride of 16 bytes.
    const std::uint64_t stride = (std::uint64_t(width) * bpp + 31) / 32 * 4;
    const int w = int(width), h = int(height);
    std::vector<std::uint8_t> data, indices;
    if (rle) {
        if (sizeImage == 0) Fail("run-length data without its size");
        // Run-length data is checked against its declared size before any buffer is taken, so a
        // small file cannot claim a huge picture: 100 bytes allow at most 102400 pixels.
        if (std::uint64_t(width) * std::uint64_t(height) > std::uint64_t{sizeImage} * kMaxRunLengthPixelsPerByte)
            Fail("size " + std::to_string(width) + " x " + std::to_string(height) + " needs more than the " +
                 std::to_string(sizeImage) + " bytes of run-length data");
        data = ReadExactly(stream, sizeImage, "run-length data");
        indices = DecodeRunLength(data, w, h, int(bpp));
    } else {
        data = ReadExactly(stream, stride * std::uint64_t(height), "pixel data");
    }

    TDecodedPicture out;
    out.width = w;
    out.height = h;
    // Only 32-bit files keep four bytes per pixel; palette, 16-bit and 24-bit files become
    // pf24bit.
    out.format = bpp == 32 ? pf32bit : pf24bit;
    const int opp = bpp == 32 ? 4 : 3;
    out.pixels.resize(std::size_t(w) * std::size_t(h) * opp);
    const TChannel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    bool anyAlpha = false;
    for (int row = 0; row < h; ++row) {
        // Row `row` of the file: the bottom row first unless stored top-down.
        std::uint8_t* dst = &out.pixels[std::size_t(topDown ? row : h - 1 - row) * w * opp];
        // Plain rows are found by stride in file order. RLE indices are already one per pixel,
        // stored in the same file row order.
        const std::uint8_t* src = rle ? nullptr : &data[std::size_t(row * stride)];
        for (int x = 0; x < w; ++x, dst += opp) {
            if (bpp <= 8) {
                std::uint32_t index;
                if (rle)
                    index = indices[std::size_t(row) * w + std::size_t(x)];
                else {
                    std::uint32_t bitPos = std::uint32_t(x) * bpp;
                    // Bits are packed most significant first. With x=3 at 1 bit, bitPos is 3 and
                    // the shift is 8-1-3=4, so pixel 3 is bit 4 of byte 0.
                    index = (src[bitPos / 8] >> (8 - bpp - bitPos % 8)) & ((1u << bpp) - 1);
                }
                // An index past the palette fails rather than reading beyond it, for RLE indices
                // too.
                if (index >= paletteCount)
                    Fail("palette index " + std::to_string(index) + " beyond the " +
                         std::to_string(paletteCount) + " colours of the palette");
                const std::uint8_t* entry = &palette[std::size_t(index) * entrySize];
                dst[0] = entry[0], dst[1] = entry[1], dst[2] = entry[2];
            } else if (bpp == 24) {
                dst[0] = src[3 * x], dst[1] = src[3 * x + 1], dst[2] = src[3 * x + 2];
            } else if (bpp == 32 && !fields) {
                // Plain 32-bit pixels are copied as B, G, R and alpha; anyAlpha notes whether any
                // fourth byte is non-zero.
                std::copy_n(&src[4 * x], 4, dst);
                anyAlpha |= dst[3] != 0;
            } else {
                // 16-bit and bit-field 32-bit pixels are split by the masks. 16-bit output is
                // pf24bit, so any alpha mask there is dropped.
                std::uint32_t v = bpp == 16 ? U16(&src[2 * x]) : U32(&src[4 * x]);
                dst[0] = blue(v), dst[1] = green(v), dst[2] = red(v);
                if (opp == 4) dst[3] = alpha(v);
            }
        }
    }
    // Most writers leave the fourth byte of plain 32-bit pixels at zero: such a file is opaque.
    if (bpp == 32 && !fields && !anyAlpha)
        for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    return out;
}

// Always writes an uncompressed bottom-up BMP with a 40-byte info header, so the pixels start at
// byte 54 (14 + 40). A 3x2 pf24bit picture has stride 12, 24 bytes of pixels and a 78-byte file. A
// 0 x 0 bitmap writes the headers alone, which DecodeBMP reads back as the empty picture.
void EncodeBMP(std::ostream& stream, int width, int height, TPixelFormat format,
               const std::uint8_t* pixels) {
    const std::uint32_t bpp = format == pf32bit ? 32 : 24, opp = bpp / 8;
    const std::uint32_t stride = (std::uint32_t(width) * bpp + 31) / 32 * 4;
    const std::uint32_t imageSize = stride * std::uint32_t(height);
    stream.write("BM", 2);
    Put32(stream, 54 + imageSize);
    Put32(stream, 0);
    Put32(stream, 54);
    Put32(stream, 40);
    Put32(stream, std::uint32_t(width));
    Put32(stream, std::uint32_t(height));
    Put16(stream, 1);
    Put16(stream, bpp);
    Put32(stream, 0);
    Put32(stream, imageSize);
    Put32(stream, 2835);
    Put32(stream, 2835);
    Put32(stream, 0);
    Put32(stream, 0);
    std::vector<char> row(stride, 0);
    // Rows held top-down in memory are written last row first, matching the positive height. The
    // padding bytes of row stay zero because only width*opp bytes are ever overwritten.
    for (int y = height - 1; y >= 0; --y) {
        std::copy_n(reinterpret_cast<const char*>(pixels + std::size_t(y) * width * opp),
                    std::size_t(width) * opp, row.data());
        stream.write(row.data(), std::streamsize(stride));
    }
    // Checked once at the end, since a failed write anywhere leaves the stream bad.
    if (!stream) throw EInvalidGraphic("BMP stream: cannot be written");
}

} // namespace vantor
