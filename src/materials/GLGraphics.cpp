/*
 * Turns platform pictures into a bottom-up RGBA byte buffer, edits that buffer in place and sends
 * it to OpenGL. Assign copies another buffer, converts a bitmap directly, or first draws any other
 * graphic onto a bitmap. FromBitmap converts row by row, using an SSSE3 byte-shuffle routine on
 * x86 processors that have it and a plain loop otherwise. The alpha, brightness, gamma and
 * normal-map steps rewrite data_ pixel by pixel, and UploadToTexture then reads width_, height_
 * and data_ as those steps left them, resampling to power-of-two sizes and choosing one of three
 * mipmap paths.
 */
#include "materials/GLGraphics.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "context/OpenGL1x.h"
#include "materials/GLUtils.h"
#include "math/VectorGeometry.h"
#include "platform/Graphics.h"
#include "platform/Properties.h"

namespace vantor {

const std::uint8_t* SqrtTable() {
    static std::uint8_t table[256] = {};
    // Entry 255 is written last and equals 255 only once the table is built, so it marks a
    // finished table; example: entry 64 is trunc(sqrt(64 / 255) × 255) = trunc(127.75) = 127.
    if (table[255] != 255)
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<std::uint8_t>(TruncToInt(std::sqrt(i / 255.0) * 255.0));
    return table;
}

void TextureUploadSize(int width, int height, int maxSize, int& uploadWidth, int& uploadHeight) {
    // Example: a width of 300 with maxSize 256 gives 512, lowered to 256.
    uploadWidth = std::min(NextPowerOfTwo(width), maxSize);
    uploadHeight = std::min(NextPowerOfTwo(height), maxSize);
}

GLenum GLMinFilter(TGLMinFilter filter) {
    static const GLenum values[] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST,
                                    GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR,
                                    GL_LINEAR_MIPMAP_LINEAR};
    // The enumerator's value is the index, so this table must list the filters in TGLMinFilter's
    // order.
    return values[filter];
}

GLenum GLMagFilter(TGLMagFilter filter) { return filter == maNearest ? GL_NEAREST : GL_LINEAR; }

bool IsFloatInternalFormat(GLenum internalFormat) {
    return internalFormat == kGLRGBAFloat16ATI || internalFormat == kGLRGBAFloat32ATI ||
           internalFormat == kGLFloatRGBA16NV || internalFormat == kGLFloatRGBA32NV;
}

const TClassInfo& TGLBitmap32::StaticClass() {
    static const TClassInfo info = DefineClass<TGLBitmap32, TPersistent>("TGLBitmap32");
    return info;
}

TGLBitmap32::~TGLBitmap32() = default;

void TGLBitmap32::SetWidth(int value) {
    Assert(value >= 0, kGLGraphicsUnit, "TGLBitmap32: negative width");
    Assert(value <= kMaxPictureSide, kGLGraphicsUnit, "TGLBitmap32: width above the largest picture side");
    width_ = (value + 3) / 4 * 4;
    Reallocate();
}

void TGLBitmap32::SetHeight(int value) {
    Assert(value >= 0, kGLGraphicsUnit, "TGLBitmap32: negative height");
    Assert(value <= kMaxPictureSide, kGLGraphicsUnit, "TGLBitmap32: height above the largest picture side");
    height_ = value;
    Reallocate();
}

namespace {

// One row of B, G, R (3 bytes a pixel) or B, G, R, A (4 bytes) into R, G, B, A.
template <int Bpp>
void BGRRowToRGBA(const std::uint8_t* in, std::uint8_t* out, int count) {
    for (int x = 0; x < count; ++x, in += Bpp, out += 4) {
        out[0] = in[2], out[1] = in[1], out[2] = in[0];
        out[3] = Bpp == 4 ? in[3] : 255;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The same, four pixels a step through byte shuffles. A 16-byte load of 3-byte pixels reads four
// bytes past the fourth pixel, so those steps stop two pixels before the end of the row.
template <int Bpp>
__attribute__((target("ssse3"))) void BGRRowToRGBAShuffled(const std::uint8_t* in, std::uint8_t* out,
                                                           int count) {
    const __m128i order = Bpp == 4 ? _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15)
                                   : _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alpha = Bpp == 4 ? _mm_setzero_si128() : _mm_set1_epi32(int(0xFF000000u));
    const int margin = Bpp == 4 ? 0 : 2;
    int x = 0;
    // Example with 3-byte pixels and count 10: the steps at x 0 and x 4 read bytes 0..15 and
    // 12..27 of the 30-byte row, x 8 fails the test, and the last two pixels go to the plain loop.
    for (; x + 4 + margin <= count; x += 4, in += 4 * Bpp, out += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(_mm_shuffle_epi8(pixels, order), alpha));
    }
    BGRRowToRGBA<Bpp>(in, out, count - x);
}

bool HasByteShuffle() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

template <int Bpp>
void BGRRowsToRGBA(const TBitmap& bitmap, std::uint8_t* data, int width, int height, bool flip) {
    auto convert = &BGRRowToRGBA<Bpp>;
#if defined(__x86_64__) || defined(__i386__)
    if (HasByteShuffle()) convert = &BGRRowToRGBAShuffled<Bpp>;
#endif
    for (int y = 0; y < height; ++y)
        convert(bitmap.ScanLine(y), data + std::size_t(flip ? y : height - 1 - y) * width * 4, width);
}

} // namespace

void TGLBitmap32::FromBitmap(const TBitmap& bitmap) {
    // Every byte is written below, so the buffer is sized without clearing it.
    width_ = (bitmap.Width() + 3) / 4 * 4;
    height_ = bitmap.Height();
    Assert(width_ == bitmap.Width(), kGLGraphicsUnit, "TGLBitmap32: bitmap width not a multiple of 4");
    // Clearing first leaves no old bytes to move if the buffer reallocates, and the allocator's
    // default construction leaves the new bytes unset.
    data_.clear();
    data_.resize(std::size_t(width_) * std::size_t(height_) * 4);
    if (bitmap.BytesPerPixel() == 4)
        BGRRowsToRGBA<4>(bitmap, data_.data(), width_, height_, flip_);
    else
        BGRRowsToRGBA<3>(bitmap, data_.data(), width_, height_, flip_);
}

void TGLBitmap32::Assign(const TPersistent* source) {
    if (source == nullptr) {
        width_ = height_ = 0;
        data_.clear();
        return;
    }
    if (auto* other = dynamic_cast<const TGLBitmap32*>(source)) {
        if (other == this) return;
        width_ = other->width_;
        height_ = other->height_;
        data_ = other->data_;
        return;
    }
    if (auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        auto* bitmap = dynamic_cast<const TBitmap*>(graphic);
        // Only bitmaps whose width is already a multiple of 4 take the direct path, because
        // FromBitmap asserts that the rounded width equals the bitmap's width.
        if (bitmap != nullptr && bitmap->Width() % 4 == 0) {
            FromBitmap(*bitmap);
        } else {
            // A picture with alpha keeps it through the stretch.
            const bool alpha = bitmap != nullptr && bitmap->PixelFormat() == pf32bit;
            TBitmap drawn((graphic->Width() + 3) / 4 * 4, std::max(graphic->Height(), 0), alpha ? pf32bit : pf24bit);
            graphic->StretchDraw(drawn);
            FromBitmap(drawn);
        }
        return;
    }
    TPersistent::Assign(source);
}

std::unique_ptr<TBitmap> TGLBitmap32::ToPlatformBitmap() const {
    auto bitmap = std::make_unique<TBitmap>(width_, height_, pf32bit);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* in = Pixel(0, height_ - 1 - y);
        std::uint8_t* out = bitmap->ScanLine(y);
        for (int x = 0; x < width_; ++x, in += 4, out += 4)
            out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
    }
    return bitmap;
}

template <class F>
void TGLBitmap32::ForEachPixel(F f) {
    for (std::size_t i = 0; i < data_.size(); i += 4) f(&data_[i]);
}

void TGLBitmap32::ThroughTable(const std::uint8_t (&table)[256]) {
    // Alpha is left as it is; only R, G and B go through the table.
    ForEachPixel([&](std::uint8_t* p) { p[0] = table[p[0]], p[1] = table[p[1]], p[2] = table[p[2]]; });
}

void TGLBitmap32::AlphaFromMeanRGB() {
    // The sum, at most 765, is computed in int and then floored: 10, 20 and 31 give 61 / 3 = 20.
    ForEachPixel([](std::uint8_t* p) { p[3] = std::uint8_t((p[0] + p[1] + p[2]) / 3); });
}

void TGLBitmap32::AlphaFromColorKey(std::uint32_t color) {
    // Red is the low byte, so 0x0000FF00 keys pure green (0, 255, 0).
    const std::uint8_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    ForEachPixel([&](std::uint8_t* p) { p[3] = p[0] == r && p[1] == g && p[2] == b ? 0 : 255; });
}

void TGLBitmap32::AlphaFill(std::uint8_t value) {
    ForEachPixel([&](std::uint8_t* p) { p[3] = value; });
}

void TGLBitmap32::AlphaInvert() {
    ForEachPixel([](std::uint8_t* p) { p[3] = std::uint8_t(255 - p[3]); });
}

void TGLBitmap32::AlphaSqrt() {
    const std::uint8_t* table = SqrtTable();
    ForEachPixel([&](std::uint8_t* p) { p[3] = table[(p[0] + p[1] + p[2]) / 3]; });
}

void TGLBitmap32::ScaleBrightness(float factor) {
    Assert(factor >= 0, kGLGraphicsUnit, "ScaleBrightness: negative factor");
    std::uint8_t table[256];
    // Clamped before rounding: a huge (or infinite) factor makes every lit channel 255.
    for (int i = 0; i < 256; ++i) {
        // Entry 0 is fixed at 0 because 0 times an infinite factor would be NaN. Example: factor
        // 1.5 maps 100 to 150 and 200 to 255.
        const double value = i == 0 ? 0.0 : i * double(factor);
        table[i] = value >= 255 ? 255 : std::uint8_t(RoundToInt(value));
    }
    ThroughTable(table);
}

void TGLBitmap32::ApplyGamma(float gamma) {
    Assert(gamma > 0, kGLGraphicsUnit, "ApplyGamma: gamma must be above 0");
    // Gammas below 0.1 all get the exponent 10 instead of 1 / gamma. Example: gamma 2 maps 64 to
    // round(0.501 × 255) = 128.
    const float exponent = gamma < 0.1f ? 10.0f : 1.0f / gamma;
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = std::uint8_t(std::clamp(RoundToInt(PowerOf(i / 255.0f, exponent) * 255.0f), 0, 255));
    ThroughTable(table);
}

void TGLBitmap32::HeightToNormalMap(bool wrapX, bool wrapY, float scale) {
    if (data_.empty()) return;
    const int w = width_, h = height_;
    auto neighbour = [](int i, int size, bool wrap) {
        // Wrapping masks with size - 1, which acts as a modulo for power-of-two sizes: for size 8,
        // -1 gives 7 and 8 gives 0. Without wrap, the edge pixel repeats.
        return wrap ? (i & (size - 1)) : std::clamp(i, 0, size - 1);
    };
    auto height = [&](int x, int y) { return float(Pixel(x, y)[1]); };
    // Normals go to a separate buffer so that every neighbour read sees the original heights;
    // every byte of it is written below.
    TPixelBytes result(data_.size());
    for (int y = 0; y < h; ++y) {
        const int up = neighbour(y - 1, h, wrapY), down = neighbour(y + 1, h, wrapY);
        for (int x = 0; x < w; ++x) {
            const int left = neighbour(x - 1, w, wrapX), right = neighbour(x + 1, w, wrapX);
            const float dx = scale * (height(left, y) - height(right, y));
            const float dy = scale * (height(x, up) - height(x, down));
            // l scales (dx, dy, 1) to length 127, and adding 128 maps each component into 0..255:
            // a flat area gives 128, 128, 255.
            const float l = 127.0f * InvSqrt(dx * dx + dy * dy + 1.0f);
            std::uint8_t* out = &result[(std::size_t(y) * w + x) * 4];
            out[0] = std::uint8_t(RoundToInt(Clamp(dx * l, -128.0f, 127.0f) + 128.0f));
            out[1] = std::uint8_t(RoundToInt(Clamp(dy * l, -128.0f, 127.0f) + 128.0f));
            out[2] = std::uint8_t(RoundToInt(Clamp(l, -128.0f, 127.0f) + 128.0f));
            out[3] = 255;
        }
    }
    data_ = std::move(result);
}

void TGLBitmap32::UploadToTexture(GLenum target, TGLMinFilter minFilter, GLenum internalFormat,
                                  int& uploadedWidth, int& uploadedHeight) const {
    if (DataSize() == 0) return;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    int w, h;
    TextureUploadSize(width_, height_, maxSize, w, h);
    // The sizes are reported from here, even on the float path; an empty buffer has already
    // returned and leaves both outputs unchanged.
    uploadedWidth = w;
    uploadedHeight = h;
    const bool floatFormat = IsFloatInternalFormat(internalFormat);
    if (floatFormat) {
        Assert(target == kGLTextureRectangleNV, kGLGraphicsUnit,
               "NV Float-type texture must use GL_TEXTURE_RECTANGLE_NV");
        glTexImage2D(target, 0, GLint(internalFormat), w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
        return;
    }
    const std::uint8_t* pixels = data_.data();
    std::vector<std::uint8_t> resampled;
    if (w != width_ || h != height_) {
        resampled.resize(std::size_t(w) * std::size_t(h) * 4);
        // The image is resampled whenever either side differs from the upload size; for example, a
        // 300 × 200 buffer becomes 512 × 256 when the maximum allows.
        gluScaleImage(GL_RGBA, width_, height_, GL_UNSIGNED_BYTE, data_.data(), w, h,
                      GL_UNSIGNED_BYTE, resampled.data());
        pixels = resampled.data();
    }
    if (!IsMipmapFilter(minFilter)) {
        glTexImage2D(target, 0, GLint(internalFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else if (GLCaps.SGIS_generate_mipmap && target == GL_TEXTURE_2D) {
        // The generate-mipmap parameter is set before the level-0 upload so that the levels come
        // from it; other targets, or no support, build mipmaps through gluBuild2DMipmaps.
        glTexParameteri(target, kGLGenerateMipmapSGIS, 1);
        glTexImage2D(target, 0, GLint(internalFormat), w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        gluBuild2DMipmaps(target, GLint(internalFormat), w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
}

} // namespace vantor
