/*
 * Implements graphics and pictures. TGraphic adds file loading, file saving and change
 * notification on top of the stream methods. TBitmap keeps packed top-down rows of 3 or 4 bytes
 * per pixel and converts, resizes and stretches them, and the PNG and JPEG classes are bitmaps
 * that only swap the codec. TPicture owns at most one graphic and hooks its OnChange so every
 * change reaches the picture's own OnChange. It persists that graphic as the binary property Data.
 * A table of extensions maps file names to graphic factories for TPicture::LoadFromFile.
 */
#include "platform/Graphics.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/ClassRegistry.h"
#include "platform/FileNames.h"
#include "platform/GraphicsCodec.h"
#include "platform/Properties.h"

namespace vantor {

namespace {

constexpr const char* kGraphicsUnit = "Graphics";

struct TFileFormat {
    std::string extension;
    std::string description;
    TGraphicClass graphicClass;
};

// A function-local static, so the table exists on first use even when RegisterFileFormat is called
// during another file's static initialisation. It starts with the four built-in extensions.
std::vector<TFileFormat>& FileFormats() {
    static std::vector<TFileFormat> formats = {
        {"bmp", "Bitmaps", &CreateGraphic<TBitmap>},
        {"png", "Portable Network Graphics", &CreateGraphic<TPngImage>},
        {"jpg", "JPEG Image File", &CreateGraphic<TJpegImage>},
        {"jpeg", "JPEG Image File", &CreateGraphic<TJpegImage>},
    };
    return formats;
}

} // namespace

// Reads up to limit bytes in 64 KiB chunks, allocating at most one chunk beyond what has arrived,
// so a huge limit taken from a file header costs memory only as data exists. The result is shorter
// than limit at end of stream or on error, and callers check its size. For example, limit 100000
// on a 70000-byte stream reads 65536 bytes and then 4464, and the loop stops.
std::vector<std::uint8_t> ReadStreamBytes(std::istream& stream, std::size_t limit) {
    std::vector<std::uint8_t> bytes;
    constexpr std::size_t kChunk = 1 << 16;
    while (bytes.size() < limit && stream) {
        std::size_t want = std::min(kChunk, limit - bytes.size());
        std::size_t old = bytes.size();
        bytes.resize(old + want);
        stream.read(reinterpret_cast<char*>(bytes.data() + old), static_cast<std::streamsize>(want));
        bytes.resize(old + static_cast<std::size_t>(stream.gcount()));
    }
    return bytes;
}

// ---- TGraphic ----------------------------------------------------------------------------------

const TClassInfo& TGraphic::StaticClass() {
    static const TClassInfo info = DefineClass<TGraphic, TPersistent>("TGraphic");
    return info;
}

void TGraphic::Changed() {
    if (OnChange) OnChange(this);
}

void TGraphic::LoadFromFile(const std::string& fileName) {
    // Opens in binary mode. A decoder's EInvalidGraphic is rethrown with the file name in front,
    // while other exceptions pass unchanged.
    std::ifstream file(fileName, std::ios::binary);
    if (!file) throw EInvalidGraphic("Cannot open picture file \"" + fileName + "\"");
    try {
        LoadFromStream(file);
    } catch (const EInvalidGraphic& e) {
        throw EInvalidGraphic("Picture file \"" + fileName + "\": " + e.what());
    }
}

void TGraphic::SaveToFile(const std::string& fileName) const {
    // Truncates any existing file. The state is checked again after flush so that errors which
    // only appear when buffered data reaches the file are still raised.
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file) throw EInvalidGraphic("Cannot create picture file \"" + fileName + "\"");
    SaveToStream(file);
    file.flush();
    if (!file) throw EInvalidGraphic("Cannot write picture file \"" + fileName + "\"");
}

// ---- TBitmap -----------------------------------------------------------------------------------

const TClassInfo& TBitmap::StaticClass() {
    static const TClassInfo info = DefineClass<TBitmap, TGraphic>("TBitmap");
    return info;
}

// Registers the class by name so GetClass can find it, as the Data reader of TPicture does.
static TClassRegistration bitmapRegistration(TBitmap::StaticClass());

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
    // The format is set first so that SetSize allocates with the right bytes per pixel; on the
    // still empty bitmap the format change converts nothing.
    SetPixelFormat(format);
    SetSize(width, height);
}

// Copies the B, G, R bytes of each pixel into the new layout: going to 32 bits adds alpha 255,
// going to 24 drops alpha. A 2x2 bitmap's 12 bytes at pf24bit become 16 at pf32bit. Changed fires
// only when the format really changes.
void TBitmap::SetPixelFormat(TPixelFormat format) {
    Assert(format == pf24bit || format == pf32bit, kGraphicsUnit,
           "TBitmap: only 24- and 32-bit pixels are held");
    if (format == format_) return;
    std::size_t count = std::size_t(width_) * std::size_t(height_);
    int from = BytesPerPixel(), to = format == pf32bit ? 4 : 3;
    std::vector<std::uint8_t> converted(count * std::size_t(to));
    for (std::size_t i = 0; i < count; ++i) {
        std::copy_n(&pixels_[i * from], 3, &converted[i * to]);
        if (to == 4) converted[i * 4 + 3] = 255;
    }
    pixels_ = std::move(converted);
    format_ = format;
    Changed();
}

// Builds a fresh buffer, black with alpha 255 in 32-bit, then copies the overlapping top-left
// keepW x keepH block row by row. Growing keeps the old pixels at the top left, and shrinking
// crops the right and bottom. For example, 4x3 to 2x5 at 3 bytes per pixel keeps 2x3, copying 6
// bytes from each of the first three rows.
void TBitmap::SetSize(int width, int height) {
    Assert(width >= 0 && height >= 0 && width <= kMaxPictureSide && height <= kMaxPictureSide,
           kGraphicsUnit, "TBitmap: size outside 0..16384");
    if (width == width_ && height == height_) return;
    int bpp = BytesPerPixel();
    std::vector<std::uint8_t> resized(std::size_t(width) * std::size_t(height) * std::size_t(bpp), 0);
    if (bpp == 4)
        for (std::size_t i = 3; i < resized.size(); i += 4) resized[i] = 255;
    int keepW = std::min(width, width_), keepH = std::min(height, height_);
    for (int y = 0; y < keepH; ++y)
        std::copy_n(&pixels_[std::size_t(y) * width_ * bpp], std::size_t(keepW) * bpp,
                    &resized[std::size_t(y) * width * bpp]);
    pixels_ = std::move(resized);
    width_ = width;
    height_ = height;
    Changed();
}

std::uint8_t* TBitmap::ScanLine(int y) {
    Assert(y >= 0 && y < height_, kGraphicsUnit, "TBitmap.ScanLine: row outside the bitmap");
    // Rows are width times bytes-per-pixel long with no padding; the assertion also refuses every
    // row of an empty bitmap.
    return &pixels_[std::size_t(y) * std::size_t(width_) * std::size_t(BytesPerPixel())];
}

const std::uint8_t* TBitmap::ScanLine(int y) const {
    // The const_cast only lets it share the checks of the non-const version; nothing is written.
    return const_cast<TBitmap*>(this)->ScanLine(y);
}

// The vector's size must equal width*height*bytes-per-pixel for format, because ScanLine,
// StretchDraw and the encoders index by those values.
void TBitmap::TakePixels(int width, int height, TPixelFormat format,
                         std::vector<std::uint8_t> pixels) {
    width_ = width;
    height_ = height;
    format_ = format;
    pixels_ = std::move(pixels);
    Changed();
}

void TBitmap::LoadWith(TDecodedPicture (*decode)(std::istream&), std::istream& stream) {
    // Decoding finishes before any member changes, so a decoder exception leaves the bitmap as it
    // was.
    TDecodedPicture picture = decode(stream);
    TakePixels(picture.width, picture.height, picture.format, std::move(picture.pixels));
}

void TBitmap::LoadFromStream(std::istream& stream) { LoadWith(&DecodeBMP, stream); }

void TBitmap::SaveToStream(std::ostream& stream) const {
    // Hands over the packed top-down rows; EncodeBMP handles row order and padding.
    EncodeBMP(stream, width_, height_, format_, pixels_.data());
}

// Picks the nearest pixel. Destination row y takes source row y*height/dh, and column x takes
// x*width/dw, both rounded down in 64-bit. A 4-wide source drawn 6 wide uses columns 0,0,1,2,2,3.
// An empty source fills dest with zero bytes. Alpha comes from 32-bit sources, and 24-bit sources
// give 255.
void TBitmap::StretchDraw(TBitmap& dest) const {
    int dw = dest.Width(), dh = dest.Height();
    if (dw == 0 || dh == 0) return;
    int from = BytesPerPixel(), to = dest.BytesPerPixel();
    for (int y = 0; y < dh; ++y) {
        std::uint8_t* out = dest.ScanLine(y);
        if (Empty()) {
            std::fill_n(out, std::size_t(dw) * to, 0);
            continue;
        }
        const std::uint8_t* in = ScanLine(int(std::int64_t(y) * height_ / dh));
        for (int x = 0; x < dw; ++x) {
            const std::uint8_t* p = in + std::size_t(std::int64_t(x) * width_ / dw) * from;
            std::copy_n(p, 3, out + std::size_t(x) * to);
            if (to == 4) out[std::size_t(x) * 4 + 3] = from == 4 ? p[3] : 255;
        }
    }
    dest.Changed();
}

// Another bitmap, including a PNG or JPEG image, has its pixels copied, and assigning a bitmap to
// itself does nothing. Any other graphic is stretched onto a new bitmap of its own size, in this
// bitmap's current format. Null empties the bitmap but keeps its format. Anything else goes to
// TGraphic::Assign.
void TBitmap::Assign(const TPersistent* source) {
    if (source == nullptr) {
        TakePixels(0, 0, format_, {});
        return;
    }
    if (auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        if (bitmap != this) TakePixels(bitmap->width_, bitmap->height_, bitmap->format_, bitmap->pixels_);
        return;
    }
    if (auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        TBitmap drawn(graphic->Width(), graphic->Height(), format_);
        graphic->StretchDraw(drawn);
        TakePixels(drawn.width_, drawn.height_, drawn.format_, std::move(drawn.pixels_));
        return;
    }
    TGraphic::Assign(source);
}

// ---- TPngImage, TJpegImage ---------------------------------------------------------------------

const TClassInfo& TPngImage::StaticClass() {
    static const TClassInfo info = DefineClass<TPngImage, TBitmap>("TPngImage");
    return info;
}

static TClassRegistration pngRegistration(TPngImage::StaticClass());

void TPngImage::LoadFromStream(std::istream& stream) { LoadWith(&DecodePNG, stream); }

void TPngImage::SaveToStream(std::ostream& stream) const {
    // An empty image passes null pixels, since ScanLine(0) would fail its assertion when there are
    // no rows.
    EncodePNG(stream, Width(), Height(), PixelFormat(), Empty() ? nullptr : ScanLine(0));
}

const TClassInfo& TJpegImage::StaticClass() {
    static const TClassInfo info = DefineClass<TJpegImage, TBitmap>("TJpegImage");
    return info;
}

static TClassRegistration jpegRegistration(TJpegImage::StaticClass());

void TJpegImage::LoadFromStream(std::istream& stream) { LoadWith(&DecodeJPEG, stream); }

void TJpegImage::SaveToStream(std::ostream& stream) const {
    EncodeJPEG(stream, Width(), Height(), PixelFormat(), Empty() ? nullptr : ScanLine(0));
}

// ---- TPicture ----------------------------------------------------------------------------------

const TClassInfo& TPicture::StaticClass() {
    static const TClassInfo info = DefineClass<TPicture, TPersistent>("TPicture");
    return info;
}

TPicture::~TPicture() = default;

void TPicture::Changed() {
    if (OnChange) OnChange(this);
}

// Owns the new graphic and destroys the old one. It wires the graphic's OnChange to the picture's,
// so later edits to the graphic notify the picture, and it notifies once for the swap itself.
void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    if (graphic_) graphic_->OnChange = [this](TObject*) { Changed(); };
    Changed();
}

// Passing the graphic already held does nothing. Otherwise a new object of the source's exact
// class is created through its class info and assigned from the source, so the picture never
// shares the caller's object. Null clears the picture.
void TPicture::SetGraphic(const TGraphic* graphic) {
    if (graphic == graphic_.get() && graphic != nullptr) return;
    if (graphic == nullptr) {
        Take(nullptr);
        return;
    }
    const TClassInfo& cls = graphic->ClassType();
    Assert(cls.CanCreate(), kGraphicsUnit, "TPicture: the graphic's class cannot be created");
    std::unique_ptr<TGraphic> copy(static_cast<TGraphic*>(cls.Create(nullptr)));
    copy->Assign(graphic);
    Take(std::move(copy));
}

void TPicture::LoadFromFile(const std::string& fileName) {
    // The new graphic is loaded in full before Take, so an unknown extension or a bad file leaves
    // the current graphic in place.
    TGraphicClass graphicClass = FindGraphicClass(ExtensionOf(fileName));
    if (graphicClass == nullptr)
        throw EInvalidGraphic("Unknown picture file extension of \"" + fileName + "\"");
    std::unique_ptr<TGraphic> graphic = graphicClass();
    graphic->LoadFromFile(fileName);
    Take(std::move(graphic));
}

void TPicture::SaveToFile(const std::string& fileName) const {
    if (graphic_) graphic_->SaveToFile(fileName);
}

void TPicture::Assign(const TPersistent* source) {
    if (source == nullptr) {
        SetGraphic(nullptr);
    } else if (auto* picture = dynamic_cast<const TPicture*>(source)) {
        // Another picture's graphic is copied through SetGraphic, so an empty source picture
        // empties this one.
        if (picture != this) SetGraphic(picture->graphic_.get());
    } else if (auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        SetGraphic(graphic);
    } else {
        TPersistent::Assign(source);
    }
}

// Data is written only for a non-empty graphic: one length byte, the class name, then PNG bytes. A
// TBitmap gives 7, "TBitmap", then a whole PNG file. Every class is stored as PNG, and reading
// recreates the named class from those pixels.
void TPicture::DefineProperties(TFiler& filer) {
    TPersistent::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Data",
        [this](std::span<const std::uint8_t> data) {
            // Refuses data too short for its own length byte: 05 'T' 'B' is 3 bytes but needs 6.
            if (data.empty() || data[0] + 1u > data.size())
                throw EReadError("Picture.Data: missing graphic class name");
            std::string className(reinterpret_cast<const char*>(&data[1]), data[0]);
            const TClassInfo* cls = GetClass(className);
            // Only registered, creatable TBitmap descendants are accepted, since the pixels always
            // arrive as PNG and are assigned into a bitmap.
            if (cls == nullptr || !cls->InheritsFrom(TBitmap::StaticClass()) || !cls->CanCreate())
                throw EReadError("Picture.Data: unknown graphic class \"" + className + "\"");
            std::string bytes(reinterpret_cast<const char*>(&data[1 + data[0]]),
                              data.size() - 1 - data[0]);
            std::istringstream stream(bytes);
            // Decodes into a temporary before the new graphic is created and taken, so bad data
            // leaves the picture unchanged; decoder errors are rethrown as EReadError.
            TPngImage png;
            try {
                png.LoadFromStream(stream);
            } catch (const EInvalidGraphic& e) {
                throw EReadError(std::string("Picture.Data: ") + e.what());
            }
            std::unique_ptr<TGraphic> graphic(static_cast<TGraphic*>(cls->Create(nullptr)));
            graphic->Assign(&png);
            Take(std::move(graphic));
        },
        [this]() {
            // Runs only when hasData is true, so graphic_ is set. png.Assign turns whatever
            // graphic is held into pixels, copying a bitmap or stretching any other graphic.
            std::vector<std::uint8_t> data;
            const std::string& className = graphic_->ClassName();
            data.push_back(static_cast<std::uint8_t>(className.size()));
            data.insert(data.end(), className.begin(), className.end());
            TPngImage png;
            png.Assign(graphic_.get());
            std::ostringstream stream;
            png.SaveToStream(stream);
            std::string bytes = stream.str();
            data.insert(data.end(), bytes.begin(), bytes.end());
            return data;
        },
        graphic_ != nullptr && !graphic_->Empty());
}

// ---- File formats ------------------------------------------------------------------------------

void RegisterFileFormat(const std::string& extension, const std::string& description,
                        TGraphicClass graphicClass) {
    // Inserted at the front with the extension lower-cased, so a new registration of an existing
    // extension wins in FindGraphicClass's front-to-back search.
    auto& formats = FileFormats();
    formats.insert(formats.begin(), {LowerCase(extension), description, graphicClass});
}

TGraphicClass FindGraphicClass(const std::string& extension) {
    // Lower-cases the query and returns the first entry that matches.
    std::string ext = LowerCase(extension);
    for (const TFileFormat& format : FileFormats())
        if (format.extension == ext) return format.graphicClass;
    return nullptr;
}

} // namespace vantor
