/*
 * Checks that the bitmap, PNG, JPEG and picture classes read back what they write, and that they
 * refuse damaged or hostile input while keeping the picture they already held. Helper functions
 * build the inputs: a sample picture, BMP headers, PNG chunks with their CRCs, a 16-bit grey PNG
 * and a CMYK JPEG. Bytes encodes a graphic through SaveToStream, Decoded loads a fresh object
 * through LoadFromStream, and SamePixels compares the results. Several tests also patch sizes into
 * encoder output at fixed byte offsets.
 */
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <jpeglib.h>
#include <zlib.h>

#include "platform/ClassRegistry.h"
#include "platform/Properties.h"
#include "support/AddressSpaceLimit.h"
#include "support/TempPath.h"

namespace vantor {
namespace {

// A 3 x 2 picture with six different colours (and alpha for 32 bits).
std::unique_ptr<TBitmap> SamplePicture(TPixelFormat format) {
    // The first three bytes of each pixel get per-column and per-row values. For example, x=2, y=1
    // gives 90, 120, 140 and alpha 60*(2+1)=180, so every value fits a byte.
    auto sample = std::make_unique<TBitmap>(3, 2, format);
    TBitmap& bitmap = *sample;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // Each row is reached through ScanLine rather than one flat offset, so padding at the
            // end of a row never shifts a pixel.
            std::uint8_t* p = bitmap.ScanLine(y) + x * bitmap.BytesPerPixel();
            p[0] = std::uint8_t(10 + 40 * x), p[1] = std::uint8_t(20 + 100 * y), p[2] = std::uint8_t(200 - 30 * x);
            if (format == pf32bit) p[3] = std::uint8_t(60 * (x + y));
        }
    return sample;
}

// Encodes the graphic in its own file format, so a TBitmap gives BMP bytes and a TPngImage gives
// PNG bytes.
std::string Bytes(const TGraphic& graphic) {
    std::ostringstream s;
    graphic.SaveToStream(s);
    return s.str();
}

// Only the first Width*BytesPerPixel bytes of each row are compared, so row padding is ignored;
// the tolerance applies to each byte on its own.
bool SamePixels(const TBitmap& a, const TBitmap& b, int tolerance = 0) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < a.Width() * a.BytesPerPixel(); ++i)
            if (std::abs(a.ScanLine(y)[i] - b.ScanLine(y)[i]) > tolerance) return false;
    return true;
}

// Any exception from LoadFromStream reaches the caller, which lets the refusal tests catch it.
template <class T>
std::unique_ptr<T> Decoded(const std::string& bytes) {
    auto graphic = std::make_unique<T>();
    std::istringstream s(bytes);
    graphic->LoadFromStream(s);
    return graphic;
}

TEST(Graphics, EachFormatReadsBackWhatItWrote) {
    // 32-bit pictures are compared exactly after the PNG round trip, so the PNG path must keep
    // alpha as well as colour.
    for (TPixelFormat format : {pf24bit, pf32bit}) {
        auto sample = SamplePicture(format);
        EXPECT_TRUE(SamePixels(*Decoded<TBitmap>(Bytes(*sample)), *sample)) << "BMP " << int(format);
        TPngImage png;
        png.Assign(sample.get());
        EXPECT_TRUE(SamePixels(*Decoded<TPngImage>(Bytes(png)), *sample)) << "PNG " << int(format);
    }
    // JPEG is lossy and has no alpha: a smooth picture comes back close.
    TJpegImage jpeg;
    // A gradient that rises by 8 per pixel (at most 120), with a constant third channel, keeps
    // JPEG error small enough for a tolerance of 12 per byte.
    jpeg.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = jpeg.ScanLine(y) + 3 * x;
            p[0] = std::uint8_t(8 * x), p[1] = std::uint8_t(8 * y), p[2] = 128;
        }
    EXPECT_TRUE(SamePixels(*Decoded<TJpegImage>(Bytes(jpeg)), jpeg, 12));
}

// Hand-made BMP files: the 54-byte header of a 40-byte info header, then what follows.
std::string Bmp(int width, int height, int bpp, std::uint32_t compression, std::string tail,
                std::uint32_t colorsUsed = 0, std::uint32_t offBits = 0, std::uint32_t sizeImage = 0) {
    // Writes the 14-byte file header (signature, file size, reserved, pixel offset) and a 40-byte
    // BITMAPINFOHEADER, little-endian. A negative width or height is cast to uint32, so -4 becomes
    // FC FF FF FF.
    std::string s = "BM";
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF); };
    auto put16 = [&](std::uint32_t v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); };
    // The file size field counts both headers plus the tail, so 54 + tail length.
    put32(54 + std::uint32_t(tail.size()));
    put32(0);
    put32(offBits);
    put32(40);
    put32(std::uint32_t(width));
    put32(std::uint32_t(height));
    // One plane, then bits per pixel, compression, image size, two zero resolutions, colours used
    // and zero important colours.
    put16(1);
    put16(std::uint32_t(bpp));
    put32(compression);
    put32(sizeImage);
    put32(0);
    put32(0);
    put32(colorsUsed);
    put32(0);
    return s + tail;
}

TEST(Graphics, BmpPalettesRunLengthAndBitFieldsDecode) {
    // 8-bit, two palette colours, one row of two pixels (padded to 4 bytes), then a second file.
    std::string palette = std::string("\x01\x02\x03\x00\x0A\x0B\x0C\x00", 8);
    // Palette entries are four bytes each: index 0 is 01 02 03 and index 1 is 0A 0B 0C. The two
    // files are concatenated, so the first load must stop exactly at its own end for the second
    // load to work.
    std::string two = Bmp(2, 1, 8, 0, palette + std::string("\x01\x00\x00\x00", 4), 2) +
                      Bmp(1, 1, 24, 0, std::string("\x07\x08\x09\x00", 4));
    std::istringstream stream(two);
    TBitmap first, second;
    first.LoadFromStream(stream);
    second.LoadFromStream(stream);
    // The 8-bit picture is expanded to three bytes per pixel. Pixel 0 uses index 1 (first byte
    // 0x0A), and pixel 1 starts at byte 3 with index 0 (0x01).
    EXPECT_EQ(first.ScanLine(0)[0], 0x0A);
    EXPECT_EQ(first.ScanLine(0)[3], 0x01);
    EXPECT_EQ(second.ScanLine(0)[2], 0x09);

    // Run-length 8: a run of three of colour 1, end of bitmap.
    std::string rle = palette + std::string("\x03\x01\x00\x01", 4);
    // Compression 1 is RLE8, and the image size of 4 is the run data length. The bytes 03 01 mean
    // three pixels of index 1, and 00 01 ends the bitmap.
    auto runs = Decoded<TBitmap>(Bmp(3, 1, 8, 1, rle, 2, 0, 4));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(runs->ScanLine(0)[3 * x], 0x0A);

    // 16-bit 5-6-5 bit fields: pure green.
    std::string fields = std::string("\x00\xF8\x00\x00\xE0\x07\x00\x00\x1F\x00\x00\x00", 12);
    // Compression 3 means bit fields. The three masks F800, 07E0 and 001F follow the header, and
    // pixel 0x07E0 sets every green bit and no red bit.
    auto green = Decoded<TBitmap>(Bmp(1, 1, 16, 3, fields + std::string("\xE0\x07\x00\x00", 4)));
    // The full 6-bit green value 63 must scale to 255, not 252.
    EXPECT_EQ(green->ScanLine(0)[1], 255);
    EXPECT_EQ(green->ScanLine(0)[2], 0);
}

TEST(Graphics, HostileBmpFilesAreRefusedWithTheirProblem) {
    std::string palette = std::string("\x01\x02\x03\x00\x0A\x0B\x0C\x00", 8);
    struct Row {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // Each row pairs a crafted file with a fragment its error message must contain. A -16385
    // height is a top-down picture whose magnitude still exceeds the limit. 1000 x 1000 at 24 bits
    // needs 3000 bytes per row, but only 64 are given. A 1-bit picture allows two palette colours,
    // not three. An offset of 20 falls inside the 54 header bytes. A run of 9 cannot fit a 2-pixel
    // row.
    const Row rows[] = {
        {"empty", "", "truncated file header"},
        {"no signature", "XY" + Bmp(1, 1, 24, 0, "\0\0\0\0").substr(2), "signature"},
        {"width above limit", Bmp(16385, 1, 24, 0, ""), "above 16384"},
        {"height above limit", Bmp(1, -16385, 24, 0, ""), "above 16384"},
        {"negative width", Bmp(-4, 1, 24, 0, ""), "empty or negative"},
        {"zero height", Bmp(4, 0, 24, 0, ""), "empty or negative"},
        {"lying size", Bmp(1000, 1000, 24, 0, std::string(64, '\0')), "truncated pixel data"},
        {"odd bit count", Bmp(1, 1, 7, 0, "\0\0\0\0"), "bits per pixel"},
        {"palette too large", Bmp(1, 1, 1, 0, "", 3), "palette of 3 colours"},
        {"index past palette", Bmp(1, 1, 8, 0, palette + std::string("\x05\0\0\0", 4), 2),
         "palette index 5"},
        {"zero bit mask", Bmp(1, 1, 16, 3, std::string(12, '\0') + "\0\0\0\0"), "mask is zero"},
        {"offset inside headers", Bmp(1, 1, 24, 0, "\0\0\0\0", 0, 20), "inside the headers"},
        {"offset past the end", Bmp(1, 1, 24, 0, "\0\0\0\0", 0, 5000), "truncated gap"},
        {"run past the row", Bmp(2, 1, 8, 1, palette + std::string("\x09\x01\x00\x01", 4), 2, 0, 4),
         "past the picture"},
        {"run-length top-down", Bmp(2, -1, 8, 1, palette, 2, 0, 4), "top-down"},
        {"run-length claim past its data", Bmp(2048, 2048, 8, 1, palette + std::string("\x00\x01", 2), 2, 0, 2),
         "2048 x 2048 needs more than the 2 bytes of run-length data"},
    };
    // Each file is loaded into a bitmap that already holds the sample. An exception of another
    // type escapes the loop and errors the test.
    for (const Row& row : rows) {
        auto bitmap = SamplePicture(pf24bit);
        std::istringstream s(row.bytes);
        try {
            bitmap->LoadFromStream(s);
            ADD_FAILURE() << row.name << ": accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos)
                << row.name << ": " << e.what();
        }
        // A refused load must leave the earlier pixels, size and format untouched.
        EXPECT_TRUE(SamePixels(*bitmap, *SamplePicture(pf24bit))) << row.name << ": picture lost";
    }
}

// The CRC-32 that PNG chunks end with.
std::uint32_t Crc32(const std::string& bytes, std::size_t from, std::size_t to) {
    // Computes the bitwise reflected CRC-32 with polynomial 0xEDB88320, starting from all ones and
    // complementing the result, over the half-open range [from, to).
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= std::uint8_t(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int count) {
    // Writes the low count bytes of value, most significant first, over bytes that already exist.
    // 16384 with count 4 becomes 00 00 40 00.
    for (int k = 0; k < count; ++k) bytes[at + std::size_t(k)] = char(value >> (8 * (count - 1 - k)));
}

// A small file whose header claims the largest picture (16384 x 16384) and whose data then ends
// is refused without taking memory for the whole picture.
TEST(Graphics, SmallFilesClaimingTheLargestPictureAreRefusedBeforeAllocating) {
    TPngImage png;
    png.Assign(SamplePicture(pf24bit).get());
    // After the 8-byte signature, IHDR has its length at 8, its type at 12, width at 16 and height
    // at 20, then five more bytes, with the CRC at 29.
    std::string pngBytes = Bytes(png); // signature, then IHDR: length, type, width, height, ..., CRC
    PutBigEndian(pngBytes, 16, 16384, 4);
    PutBigEndian(pngBytes, 20, 16384, 4);
    // The CRC over the type and 13 data bytes (12 to 29) is recomputed, so the only fault left is
    // data too short for the claimed size.
    PutBigEndian(pngBytes, 29, Crc32(pngBytes, 12, 29), 4);

    TJpegImage jpeg;
    jpeg.Assign(SamplePicture(pf24bit).get());
    std::string jpegBytes = Bytes(jpeg);
    // In a baseline frame header, the marker is followed by a 2-byte length and a precision byte,
    // so the height is at +5 and the width at +7.
    const std::size_t frame = jpegBytes.find("\xFF\xC0"); // the frame header: height, then width
    ASSERT_NE(frame, std::string::npos);
    PutBigEndian(jpegBytes, frame + 5, 16384, 2);
    PutBigEndian(jpegBytes, frame + 7, 16384, 2);
    const std::size_t scan = jpegBytes.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Cutting 40 bytes after the scan marker keeps every header but ends the compressed data
    // almost at once.
    jpegBytes.resize(scan + 40);

    // Run-length BMPs of 60 and 62 bytes whose data ends the bitmap at once (a cube-map descriptor
    // holds six such faces).
    const std::string rle4 = Bmp(16384, 16384, 4, 2, std::string("\x01\x02\x03\x00\x00\x01", 6), 1, 0, 2);
    const std::string rle8 = Bmp(16384, 16384, 8, 1, std::string("\x01\x02\x03\x00\x00\x00\x00\x01", 8), 1, 0, 4);
    ASSERT_EQ(rle4.size(), 60u);

    // A factory per case gives each attempt a fresh object of the class that decodes that format.
    const std::pair<std::function<std::unique_ptr<TBitmap>()>, std::string> files[] = {
        {[] { return std::make_unique<TPngImage>(); }, pngBytes},
        {[] { return std::make_unique<TJpegImage>(); }, jpegBytes},
        {[] { return std::make_unique<TBitmap>(); }, rle4},
        {[] { return std::make_unique<TBitmap>(); }, rle8},
    };
    for (const auto& [make, bytes] : files) {
        test::ExpectRefusedWithinAddressSpace<EInvalidGraphic>([&make, &bytes] {
            std::istringstream in(bytes);
            make()->LoadFromStream(in);
        });
    }
}

// A PNG chunk: length, type, data, CRC of type and data.
std::string PngChunk(const std::string& type, const std::string& data) {
    // The length is filled in first. The CRC then covers the type and data (from byte 4 up to the
    // last four bytes), so an empty IEND checksums only "IEND".
    std::string chunk(4, '\0');
    PutBigEndian(chunk, 0, std::uint32_t(data.size()), 4);
    chunk += type + data + std::string(4, '\0');
    PutBigEndian(chunk, chunk.size() - 4, Crc32(chunk, 4, chunk.size() - 4), 4);
    return chunk;
}

// A 1 x 1 grey PNG of 16 bits whose only chunks are IHDR, IDAT (and gAMA when gamma is given).
std::string Grey16Png(std::uint16_t value, std::uint32_t gamma = 0) {
    std::string header(13, '\0');
    PutBigEndian(header, 0, 1, 4);
    PutBigEndian(header, 4, 1, 4);
    // Bytes 9 to 12 (colour type, compression, filter, interlace) stay zero.
    header[8] = 16;  // bit depth; colour type 0 (grey)
    // The row has filter byte 0 (none), then the big-endian 16-bit sample.
    const std::string row{'\0', char(value >> 8), char(value & 0xFF)};
    std::string packed(compressBound(uLong(row.size())), '\0');
    uLongf size = uLongf(packed.size());
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(row.data()),
                       uLong(row.size())),
              Z_OK);
    packed.resize(size);
    std::string gama;
    // gAMA stores gamma times 100000, so 100000 states 1.0, a linear file.
    if (gamma != 0) {
        std::string data(4, '\0');
        PutBigEndian(data, 0, gamma, 4);
        gama = PngChunk("gAMA", data);
    }
    return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + gama + PngChunk("IDAT", packed) + PngChunk("IEND", "");
}

// Without a stated gamma a 16-bit file is sRGB like any other: half grey stays half grey. A file
// that says it is linear (gAMA 1.0) is still converted.
TEST(Graphics, SixteenBitPngWithoutGammaReadsAsSRGB) {
    // 0x8080 keeps its high byte 0x80 when no conversion applies. Grey fills every colour channel,
    // so byte 1 also checks the expansion.
    EXPECT_EQ(Decoded<TPngImage>(Grey16Png(0x8080))->ScanLine(0)[0], 0x80);
    EXPECT_EQ(Decoded<TPngImage>(Grey16Png(0xFFFF))->ScanLine(0)[1], 0xFF);
    // A gamma-2.2 style encoding of linear 0.502 is about 0.73, near 186, which is above 0xB0 =
    // 176.
    EXPECT_GT(Decoded<TPngImage>(Grey16Png(0x8080, 100000))->ScanLine(0)[0], 0xB0);
}

TEST(Graphics, CorruptPngAndJpegAreRefusedAndNameTheFile) {
    TPngImage png;
    png.Assign(SamplePicture(pf24bit).get());
    std::string pngBytes = Bytes(png);
    TJpegImage jpeg;
    jpeg.Assign(SamplePicture(pf24bit).get());
    std::string jpegBytes = Bytes(jpeg);
    // A PNG whose header claims 20000 x 1 (its check sum no longer matching either).
    std::string wide = pngBytes;
    // The width bytes 00 00 4E 20 read as 20000 (big-endian) while the old CRC stays.
    wide[16] = 0, wide[17] = 0, wide[18] = char(0x4E), wide[19] = char(0x20);
    struct Row {
        const char* name;
        std::string bytes;
        std::string extension;
    };
    const Row rows[] = {
        {"truncated png", pngBytes.substr(0, pngBytes.size() / 2), "png"},
        {"wide png", wide, "png"},
        {"garbage png", std::string(100, 'x'), "png"},
        {"truncated jpeg", jpegBytes.substr(0, jpegBytes.size() / 2), "jpg"},
        {"garbage jpeg", std::string(100, 'x'), "jpeg"},
        {"empty jpeg", "", "jpg"},
    };
    for (const Row& row : rows) {
        // The extension decides which class LoadFromFile uses; "jpeg" and "jpg" both appear.
        std::string path = test::TempPath("hostile." + row.extension).string();
        { std::ofstream(path, std::ios::binary) << row.bytes; }
        TPicture picture;
        // The picture starts with the 3-pixel-wide PNG sample, so the width check after a failed
        // load shows that this graphic survived.
        picture.SetGraphic(&png);
        try {
            picture.LoadFromFile(path);
            ADD_FAILURE() << row.name << ": accepted";
        } catch (const EInvalidGraphic& e) {
            // The message must name the file path, not just the fault.
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << row.name << ": " << e.what();
        }
        ASSERT_NE(picture.Graphic(), nullptr) << row.name;
        EXPECT_EQ(picture.Width(), 3) << row.name;
        // Removal is skipped if the ASSERT above stops the test.
        std::remove(path.c_str());
    }
}

// A 16 x 16 CMYK JPEG of one colour, inks stored inverted as with an Adobe marker (which libjpeg
// writes for CMYK).
std::string CmykJpeg(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer and sets its size at finish, so it is freed after
    // jpeg_destroy_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row;
    // Each ink is stored as 255 minus its amount, matching the inverted convention of the Adobe
    // marker.
    for (int x = 0; x < 16; ++x) row.insert(row.end(), {std::uint8_t(255 - c), std::uint8_t(255 - m), std::uint8_t(255 - y), std::uint8_t(255 - k)});
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// What libjpeg decodes with a warning is read (extraneous bytes before a marker); CMYK files are
// read as the colour their inks make; a file cut short is still refused.
TEST(Graphics, JpegWarningsAndCmykAreRead) {
    TJpegImage jpeg;
    jpeg.Assign(SamplePicture(pf24bit).get());
    const std::string clean = Bytes(jpeg);
    std::string extraneous = clean;
    const std::size_t scan = extraneous.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    // Three stray bytes before the scan marker draw a libjpeg warning, and the pixels must still
    // equal a clean decode exactly.
    extraneous.insert(scan, "\x01\x02\x03");
    EXPECT_TRUE(SamePixels(*Decoded<TJpegImage>(extraneous), *Decoded<TJpegImage>(clean)));

    const struct {
        const char* name;
        std::uint8_t c, m, y, k;
        std::uint8_t b, g, r;
    } inks[] = {
        {"red", 0, 255, 255, 0, 0, 0, 255},
        {"white", 0, 0, 0, 0, 255, 255, 255},
        {"black", 0, 0, 0, 255, 0, 0, 0},
        {"half cyan", 128, 0, 0, 0, 255, 255, 127},
    };
    for (const auto& ink : inks) {
        SCOPED_TRACE(ink.name);
        const auto picture = Decoded<TJpegImage>(CmykJpeg(ink.c, ink.m, ink.y, ink.k));
        ASSERT_EQ(picture->Width(), 16);
        // The centre pixel (8, 8) avoids edge effects, and a tolerance of 3 allows for rounding in
        // the lossy conversion.
        const std::uint8_t* p = picture->ScanLine(8) + 3 * 8;
        EXPECT_NEAR(p[0], ink.b, 3);
        EXPECT_NEAR(p[1], ink.g, 3);
        EXPECT_NEAR(p[2], ink.r, 3);
    }

    // Dropping the last 20 bytes removes the end marker and some data; unlike the extraneous
    // bytes, this must be refused.
    std::istringstream cut(clean.substr(0, clean.size() - 20));
    TJpegImage truncated;
    EXPECT_THROW(truncated.LoadFromStream(cut), EInvalidGraphic);
}

TEST(Graphics, PictureChoosesItsClassByExtensionAndStreamsLosslessly) {
    // The lookup ignores case ("BMP", "jpeg") and returns a factory function, or nullptr for an
    // unregistered extension.
    EXPECT_EQ(FindGraphicClass("BMP"), &CreateGraphic<TBitmap>);
    EXPECT_EQ(FindGraphicClass("jpeg"), &CreateGraphic<TJpegImage>);
    EXPECT_EQ(FindGraphicClass("gif"), nullptr);
    TPicture unknown;
    EXPECT_THROW(unknown.LoadFromFile("picture.gif"), EInvalidGraphic);

    // A JPEG in a picture is written in the form as PNG data: it reads back pixel for pixel.
    TJpegImage jpeg;
    jpeg.Assign(SamplePicture(pf24bit).get());
    TPicture picture;
    picture.SetGraphic(&jpeg);
    std::vector<std::uint8_t> data;
    // Keeps the bytes from the write callback only when hasData is set, and keeps the latest read
    // callback so that it can be called later.
    struct Capture : TFiler {
        std::vector<std::uint8_t>* out;
        std::function<void(std::span<const std::uint8_t>)> reader;
        void DefineBinaryProperty(const std::string& name, const TBinaryRead& read,
                                  const TBinaryWrite& write, bool hasData) override {
            EXPECT_EQ(name, "Data");
            if (hasData) *out = write();
            reader = read;
        }
    } capture;
    capture.out = &data;
    picture.DefineProperties(capture);
    TPicture copy;
    // This call replaces capture.reader with the copy's reader, so the following read fills copy
    // rather than picture.
    copy.DefineProperties(capture);
    capture.reader(data);
    ASSERT_NE(dynamic_cast<TJpegImage*>(copy.Graphic()), nullptr);
    // The class survives as TJpegImage, and an exact pixel match shows the stored data was not
    // re-encoded lossily.
    EXPECT_TRUE(SamePixels(*static_cast<TBitmap*>(copy.Graphic()), jpeg));
    // Bad data keeps what the picture had.
    std::vector<std::uint8_t> bad = data;
    bad.resize(bad.size() / 2);
    // Half the data must raise EReadError and leave the copy at width 3, its earlier size.
    EXPECT_THROW(capture.reader(bad), EReadError);
    EXPECT_EQ(copy.Width(), 3);
    bad = {5, 'T', 'F', 'o', 'o', 'x'};
    // A second malformed record must also fail with EReadError rather than load.
    EXPECT_THROW(capture.reader(bad), EReadError);
}

} // namespace
} // namespace vantor
