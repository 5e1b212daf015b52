#pragma once
// Pictures: graphics that load from and save to picture files (BMP by our own code, PNG and JPEG
// through their libraries), the picture that holds one graphic as a published sub-object, and the
// registry that picks a graphic class by file extension.
//
//   TPicture picture;
//   picture.LoadFromFile("wood.png");           // TPngImage, chosen by the extension
//   auto* bitmap = dynamic_cast<TBitmap*>(picture.Graphic());
//   const std::uint8_t* top = bitmap->ScanLine(0);   // B, G, R(, A) of the top row
//
// Every decoder checks what it reads against what the file holds: a truncated, corrupt or lying
// file raises EInvalidGraphic naming the file (or "stream") and leaves the graphic as it was.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/Component.h"

namespace vantor {

// A picture that cannot be decoded or written.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

enum TPixelFormat : std::uint8_t {
    pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom
};

// Pictures wider or higher than this are refused.
inline constexpr int kMaxPictureSide = 16384;

class TBitmap;
struct TDecodedPicture;

class TGraphic : public TPersistent {
public:
    VANTOR_CLASS(TGraphic)

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    bool Empty() const { return Width() <= 0 || Height() <= 0; }

    // Reads one picture; any error raises EInvalidGraphic and leaves the graphic unchanged.
    virtual void LoadFromStream(std::istream& stream) = 0;
    virtual void SaveToStream(std::ostream& stream) const = 0;
    // The errors of the stream forms, with the file's name in front.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    // Draws the graphic stretched over the whole of dest (nearest pixel).
    virtual void StretchDraw(TBitmap& dest) const = 0;

    // Called after every change.
    TNotifyEvent OnChange;

protected:
    void Changed();
};

// Pixels in memory, top row first, tightly packed rows of B, G, R (pf24bit) or B, G, R, A
// (pf32bit). Its file form is BMP.
class TBitmap : public TGraphic {
public:
    VANTOR_CLASS(TBitmap)

    TBitmap() = default;
    TBitmap(int width, int height, TPixelFormat format = pf24bit);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    TPixelFormat PixelFormat() const { return format_; }
    // pf24bit or pf32bit (anything else is an assertion failure); pixels are converted, alpha
    // 255 when it is added.
    void SetPixelFormat(TPixelFormat format);
    // Sizes 0 .. kMaxPictureSide; new pixels are black (alpha 255).
    void SetSize(int width, int height);
    int BytesPerPixel() const { return format_ == pf32bit ? 4 : 3; }

    // Row y, 0 being the top row.
    std::uint8_t* ScanLine(int y);
    const std::uint8_t* ScanLine(int y) const;

    // BMP: 1, 4 and 8 bits with palettes (also run-length coded), 16 bits (5-5-5 or bit
    // fields), 24 and 32 bits, bottom-up and top-down. 32-bit files give pf32bit with their fourth
    // byte as alpha, everything else pf24bit. Reads exactly one file and leaves the stream just
    // after its pixels.
    void LoadFromStream(std::istream& stream) override;
    // A complete BMP of the pixel format.
    void SaveToStream(std::ostream& stream) const override;
    void StretchDraw(TBitmap& dest) const override;

    // From a bitmap: size, format and pixels. From another graphic: drawn onto this bitmap at its
    // own size. None empties it.
    void Assign(const TPersistent* source) override;

protected:
    // Reads the stream with one of the codecs and takes the pixels.
    void LoadWith(TDecodedPicture (*decode)(std::istream&), std::istream& stream);
    // Takes decoded pixels (top row first) without further checks, then tells OnChange.
    void TakePixels(int width, int height, TPixelFormat format, std::vector<std::uint8_t> pixels);

private:
    int width_ = 0;
    int height_ = 0;
    TPixelFormat format_ = pf24bit;
    std::vector<std::uint8_t> pixels_;
};

// PNG through libpng: pf32bit when the file carries alpha, else pf24bit. Saved as PNG.
class TPngImage : public TBitmap {
public:
    VANTOR_CLASS(TPngImage)
    using TBitmap::TBitmap;
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) const override;
};

// JPEG through libjpeg: pf24bit. Saved as JPEG of quality 90.
class TJpegImage : public TBitmap {
public:
    VANTOR_CLASS(TJpegImage)
    using TBitmap::TBitmap;
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) const override;
};

// Holds one graphic, or none.
class TPicture : public TPersistent {
public:
    VANTOR_CLASS(TPicture)

    TPicture() = default;
    ~TPicture() override;

    // None when empty.
    TGraphic* Graphic() const { return graphic_.get(); }
    // A copy of the graphic, of the same class; none empties the picture.
    void SetGraphic(const TGraphic* graphic);
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

    // The graphic class is chosen by the file's extension. An unknown extension or a bad file
    // raises EInvalidGraphic naming the file; the picture keeps what it had.
    void LoadFromFile(const std::string& fileName);
    // Saves the graphic in its own format; nothing for an empty picture.
    void SaveToFile(const std::string& fileName) const;

    // From a picture, a graphic or none.
    void Assign(const TPersistent* source) override;

    // The binary property "Data": the graphic class's name (one length byte, then its
    // characters), then the graphic as PNG, which keeps every pixel. Not written when empty. Bad
    // data raises EReadError naming the property, and the picture keeps what it had.
    void DefineProperties(TFiler& filer) override;

    TNotifyEvent OnChange;

private:
    void Take(std::unique_ptr<TGraphic> graphic);
    void Changed();

    std::unique_ptr<TGraphic> graphic_;
};

// A graphic class as its virtual constructor.
using TGraphicClass = std::unique_ptr<TGraphic> (*)();

template <class T>
std::unique_ptr<TGraphic> CreateGraphic() {
    return std::make_unique<T>();
}

// Picture file formats by extension (lower case, no dot); "bmp", "png", "jpg" and "jpeg" are
// registered from the start. A later registration of an extension comes first.
void RegisterFileFormat(const std::string& extension, const std::string& description,
                        TGraphicClass graphicClass);
// Case ignored; nullptr when no format has the extension.
TGraphicClass FindGraphicClass(const std::string& extension);

} // namespace vantor
