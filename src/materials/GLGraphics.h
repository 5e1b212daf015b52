#pragma once
// The RGBA buffer a texture's picture becomes before it reaches OpenGL: 8-bit channels R, G, B, A,
// rows bottom-up (row 0 is the picture's bottom row) so that OpenGL takes it as it is. Textures
// run their processing steps on it in place, then upload it at power-of-two sizes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "materials/GLTextureTypes.h"
#include "platform/Component.h"

namespace vantor {

class TBitmap;

inline constexpr const char* kGLGraphicsUnit = "GLGraphics";

// Entry i is TruncToInt(sqrt(i / 255) * 255), built on first use.
const std::uint8_t* SqrtTable();

// The size a width x height buffer is uploaded at: each side the next power of two, lowered to
// maxSize.
void TextureUploadSize(int width, int height, int maxSize, int& uploadWidth, int& uploadHeight);

class TGLBitmap32 : public TPersistent {
public:
    VANTOR_CLASS(TGLBitmap32)

    TGLBitmap32() = default;
    ~TGLBitmap32() override;

    int Width() const { return width_; }
    // Rounded up to a multiple of 4; negative, or more than the largest picture side
    // (kMaxPictureSide), is an assertion failure. Reallocates the pixels.
    void SetWidth(int value);
    int Height() const { return height_; }
    void SetHeight(int value);
    std::size_t DataSize() const { return std::size_t(width_) * std::size_t(height_) * 4; }
    std::uint8_t* Data() { return data_.data(); }
    const std::uint8_t* Data() const { return data_.data(); }
    // The four bytes of column x of row y (row 0 at the bottom unless flipped on assignment).
    std::uint8_t* Pixel(int x, int y) { return &data_[(std::size_t(y) * width_ + x) * 4]; }
    const std::uint8_t* Pixel(int x, int y) const { return &data_[(std::size_t(y) * width_ + x) * 4]; }

    // When true, assigned pictures are stored top row first.
    bool VerticalFlipOnAssign() const { return flip_; }
    void SetVerticalFlipOnAssign(bool value) { flip_ = value; }

    // From none (empty), another buffer (copy) or a platform graphic: a 24- or 32-bit bitmap
    // whose width is a multiple of 4 is converted directly; any other graphic is first drawn,
    // stretched, onto a bitmap of its height and its width rounded up to a multiple of 4 (32-bit
    // for a 32-bit bitmap, so that its alpha stays, else 24-bit).
    void Assign(const TPersistent* source) override;
    // A 32-bit platform bitmap of the same pixels, the top row being the last row of Data.
    std::unique_ptr<TBitmap> ToPlatformBitmap() const;

    // Processing steps, over every pixel.
    void AlphaFromMeanRGB();
    // Alpha 0 where R, G and B equal the colour's (0x00BBGGRR), 255 elsewhere.
    void AlphaFromColorKey(std::uint32_t color);
    void AlphaFill(std::uint8_t value);
    void AlphaInvert();
    void AlphaSqrt();
    // factor >= 0, else an assertion failure.
    void ScaleBrightness(float factor);
    // gamma > 0, else an assertion failure.
    void ApplyGamma(float gamma);
    // The green channel read as heights becomes a normal map (R, G, B the normal, A 255).
    void HeightToNormalMap(bool wrapX, bool wrapY, float scale);

    // Sends the buffer to the texture bound on target, resampled to power-of-two sizes within
    // GL_MAX_TEXTURE_SIZE, with mipmaps for the mipmap filters; reports the size sent. Nothing
    // for an empty buffer.
    void UploadToTexture(GLenum target, TGLMinFilter minFilter, GLenum internalFormat,
                         int& uploadedWidth, int& uploadedHeight) const;

private:
    // Bytes whose growth leaves them uninitialised: a converted picture writes every byte anyway.
    template <class T> struct TUninitialisedAllocator : std::allocator<T> {
        template <class U> struct rebind { using other = TUninitialisedAllocator<U>; };
        template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
        template <class U, class... A> void construct(U* p, A&&... a) {
            ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
        }
    };
    using TPixelBytes = std::vector<std::uint8_t, TUninitialisedAllocator<std::uint8_t>>;

    // New bytes are 0.
    void Reallocate() { data_.resize(std::size_t(width_) * std::size_t(height_) * 4, 0); }
    template <class F> void ForEachPixel(F f);
    void ThroughTable(const std::uint8_t (&table)[256]);
    void FromBitmap(const TBitmap& bitmap);

    int width_ = 0;
    int height_ = 0;
    bool flip_ = false;
    TPixelBytes data_;
};

} // namespace vantor
