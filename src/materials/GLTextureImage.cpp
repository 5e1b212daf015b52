/*
 * Supplies texture pictures: blank and float-data images of a set size, pictures held in memory or
 * read from a named file, and six-face cube maps, each handing its owning TGLTexture a 32-bit
 * bitmap through ImageData for a given target and saving or loading itself as a descriptor file.
 * Every image belongs to a texture, and each change reaches it through Invalidate, which releases
 * the image data and then marks the texture's image changed, so the next use uploads again.
 * Picture change events are muted by a quiet flag while an image fills or clears its own pictures.
 * Registries find image classes by name and map file extensions to graphic classes for
 * LoadGraphicFile.
 */
#include "materials/GLTextureImage.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "materials/GLTexture.h"
#include "materials/GLUtils.h"
#include "platform/FileNames.h"
#include "platform/Graphics.h"
#include "platform/Properties.h"
#include "scene/ScopedValue.h"

namespace vantor {

namespace {

// Raises an assertion error naming the file as the caller gave it, which may differ from the name
// the file request returned.
[[noreturn]] void CouldNotOpen(const std::string& fileName) {
    RaiseAssertion(kGLTextureUnit, ("Could not open file: " + fileName).c_str());
}

// Empty names and anything that is not a regular file, such as a directory, count as missing; the
// error code keeps filesystem errors from throwing.
bool FileExists(const std::string& fileName) {
    std::error_code ec;
    return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

// The values of "name=value" lines.
std::string DescriptorValue(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // A trailing carriage return is dropped, so lines written with "\r\n" by SaveDescriptor
        // compare cleanly.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The name must be followed directly by '=', so "Width" does not match a "WidthX=" line;
        // the first match wins, e.g. "Width=256" gives "256".
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
            line[name.size()] == '=')
            return line.substr(name.size() + 1);
    }
    // A missing name gives an empty string, which DescriptorInt turns into an EReadError.
    return {};
}

int DescriptorInt(const std::string& text, const std::string& name) {
    try {
        // Both a non-numeric value and one out of int range throw, and both are reported as
        // EReadError; leading digits are enough, so "256px" gives 256.
        return std::stoi(DescriptorValue(text, name));
    } catch (const std::exception&) {
        throw EReadError("Descriptor value \"" + name + "\" is not an integer");
    }
}

struct TPictureExtension {
    std::string extension;
    TGraphicClass graphicClass;
};

std::vector<TPictureExtension>& PictureExtensions() {
    // Only ".bmp" is built in; RegisterPictureExtension appends, and LoadGraphicFile takes the
    // first matching entry.
    static std::vector<TPictureExtension> list = {{".bmp", &CreateGraphic<TBitmap>}};
    return list;
}

std::vector<const TGLTextureImageClass*>& ImageClassList() {
    // The built-in image classes, found by FindTextureImageClass before any registered later.
    static std::vector<const TGLTextureImageClass*> list = {
        &TextureImageClassOf<TGLBlankImage>(), &TextureImageClassOf<TGLPersistentImage>(),
        &TextureImageClassOf<TGLPicFileImage>(), &TextureImageClassOf<TGLCubeMapImage>(),
        &TextureImageClassOf<TGLFloatDataImage>()};
    return list;
}

} // namespace

// ---- TGLTextureImage ---------------------------------------------------------------------------

const TClassInfo& TGLTextureImage::StaticClass() {
    static const TClassInfo info = DefineClass<TGLTextureImage, TGLUpdateAbleObject>("TGLTextureImage");
    return info;
}

// The owner must be a texture; it is kept because every change notification goes to it.
TGLTextureImage::TGLTextureImage(TPersistent* owner)
    : TGLUpdateAbleObject(owner), owner_texture_(dynamic_cast<TGLTexture*>(owner)) {
    Assert(owner_texture_ != nullptr, kGLTextureUnit, "A texture image belongs to a texture");
}

TGLTextureImage::~TGLTextureImage() = default;

// All image changes end here, setting the texture's image bit.
void TGLTextureImage::MarkImageChanged() { owner_texture_->NotifyImageChange(); }

// Any sender counts as an image change.
void TGLTextureImage::SignalChange(TObject* /*sender*/) { MarkImageChanged(); }

// Data is released before the texture is marked, so the upload that follows rebuilds it.
void TGLTextureImage::Invalidate() {
    ReleaseImageData();
    MarkImageChanged();
}

// The handler may rewrite the name; without one the name comes back unchanged.
std::string TGLTextureImage::RequestedFileName(const std::string& fileName) {
    std::string name = fileName;
    if (OnFileRequest) OnFileRequest(this, name);
    return name;
}

void TGLTextureImage::SaveDescriptor(const std::string&) {}

// The base class writes nothing and on load only runs the file request.
void TGLTextureImage::LoadDescriptor(const std::string& fileName) { RequestedFileName(fileName); }

// ---- TGLBlankImage, TGLFloatDataImage ----------------------------------------------------------

const TClassInfo& TGLBlankImage::StaticClass() {
    static const TClassInfo info = DefineClass<TGLBlankImage, TGLTextureImage>(
        "TGLBlankImage", [](TClassBuilder<TGLBlankImage>& b) {
            b.Integer("Width", &TGLBlankImage::Width, &TGLBlankImage::SetWidth).Default(256);
            b.Integer("Height", &TGLBlankImage::Height, &TGLBlankImage::SetHeight).Default(256);
        });
    return info;
}

TGLBlankImage::TGLBlankImage(TPersistent* owner) : TGLTextureImage(owner) {}
TGLBlankImage::~TGLBlankImage() = default;

namespace {
// A side of a blank or float-data image: at least 1, at most the largest picture side (a form or a
// descriptor may ask for 50000 x 50000, 10 GB of pixels at the first upload).
int CheckedImageSide(int value, const char* what) {
    // Values above the limit throw; values below 1, including 0 and negatives, become 1, e.g. -5
    // gives 1.
    if (value > kMaxPictureSide)
        throw EAssertionFailed(std::string("Image ") + what + " " + std::to_string(value) + " above " +
                                   std::to_string(kMaxPictureSide),
                               kGLTextureUnit);
    return std::max(value, 1);
}
} // namespace

void TGLBlankImage::SetWidth(int value) {
    value = CheckedImageSide(value, "width");
    // A value equal to the current one after clamping does nothing, so no upload is caused.
    if (value == width_) return;
    width_ = value;
    Invalidate();
}

void TGLBlankImage::SetHeight(int value) {
    value = CheckedImageSide(value, "height");
    if (value == height_) return;
    height_ = value;
    Invalidate();
}

// The bitmap is made on first request at the current size and kept until released; the target does
// not matter.
TGLBitmap32* TGLBlankImage::ImageData(GLenum) {
    if (!bitmap_) {
        bitmap_ = std::make_unique<TGLBitmap32>();
        bitmap_->SetWidth(width_);
        bitmap_->SetHeight(height_);
    }
    return bitmap_.get();
}

void TGLBlankImage::SaveDescriptor(const std::string& fileName) {
    // A section line, then "Width=" and "Height=" lines separated by "\r\n", which DescriptorValue
    // reads back.
    WriteTextFile(fileName, std::string("[") + DescriptorSection() + "]\r\nWidth=" +
                                std::to_string(width_) + "\r\nHeight=" + std::to_string(height_));
}

void TGLBlankImage::LoadDescriptor(const std::string& fileName) {
    std::string name = RequestedFileName(fileName);
    if (!FileExists(name)) CouldNotOpen(fileName);
    std::string text = ReadTextFile(name);
    // Both values are read and checked before either field changes, so a descriptor with a bad or
    // missing value leaves the size as it was.
    const int width = DescriptorInt(text, "Width"), height = DescriptorInt(text, "Height");
    CheckedImageSide(width, "width");
    CheckedImageSide(height, "height");
    width_ = width;
    height_ = height;
}

void TGLBlankImage::Assign(const TPersistent* source) {
    auto* src = dynamic_cast<const TGLBlankImage*>(source);
    // Only a source of exactly the same class is copied here; a float-data source into a blank
    // image, or the reverse, goes to the base Assign.
    if (src == nullptr || src->ClassType().Name() != ClassType().Name()) {
        TGLTextureImage::Assign(source);
        return;
    }
    width_ = src->width_;
    height_ = src->height_;
    Invalidate();
}

const TClassInfo& TGLFloatDataImage::StaticClass() {
    static const TClassInfo info = DefineClass<TGLFloatDataImage, TGLBlankImage>("TGLFloatDataImage");
    return info;
}

void TGLFloatDataImage::Assign(const TPersistent* source) { TGLBlankImage::Assign(source); }

// ---- TGLPictureImage ---------------------------------------------------------------------------

const TClassInfo& TGLPictureImage::StaticClass() {
    static const TClassInfo info = DefineClass<TGLPictureImage, TGLTextureImage>("TGLPictureImage");
    return info;
}

TGLPictureImage::TGLPictureImage(TPersistent* owner) : TGLTextureImage(owner) {}
TGLPictureImage::~TGLPictureImage() {
    // The callback holds this image, so it is cleared before the picture outlives the destructor
    // body.
    if (picture_) picture_->OnChange = nullptr;
}

// Made on first use, even from a const call; its change event invalidates this image unless the
// quiet flag is set.
TPicture* TGLPictureImage::Picture() const {
    if (!picture_) {
        picture_ = std::make_unique<TPicture>();
        auto* self = const_cast<TGLPictureImage*>(this);
        picture_->OnChange = [self](TObject*) {
            if (!self->quiet_) self->Invalidate();
        };
    }
    return picture_.get();
}

// The picture is made before the guard, and the guard puts the quiet flag back when it leaves
// scope, also on an exception.
void TGLPictureImage::Quietly(const std::function<void()>& f) {
    Picture();
    TScopedValue guard(quiet_, true);
    f();
}

TGLBitmap32* TGLPictureImage::ImageData(GLenum) {
    if (!bitmap_) {
        auto bitmap = std::make_unique<TGLBitmap32>();
        // Picture events during the copy are muted so building the data does not mark the texture
        // changed again.
        Quietly([&] { bitmap->Assign(picture_->Graphic()); });
        // The bitmap is stored only after the copy succeeds, so a failed copy leaves none and the
        // next call tries again.
        bitmap_ = std::move(bitmap);
    }
    return bitmap_.get();
}

void TGLPictureImage::Assign(const TPersistent* source) {
    if (auto* persistent = dynamic_cast<const TGLPersistentImage*>(source)) {
        // Copying a persistent image's picture fires this picture's change event, which
        // invalidates the image; assigning to itself copies nothing.
        if (persistent != this) Picture()->Assign(persistent->Picture());
    } else if (dynamic_cast<const TPicture*>(source) != nullptr ||
               dynamic_cast<const TGraphic*>(source) != nullptr) {
        Picture()->Assign(source);
    } else if (auto* bitmap = dynamic_cast<const TGLBitmap32*>(source)) {
        // A 32-bit bitmap goes into the picture through a platform bitmap made from it.
        Picture()->Assign(bitmap->ToPlatformBitmap().get());
    } else {
        TGLTextureImage::Assign(source);
    }
}

// ---- TGLPersistentImage ------------------------------------------------------------------------

const TClassInfo& TGLPersistentImage::StaticClass() {
    static const TClassInfo info = DefineClass<TGLPersistentImage, TGLPictureImage>(
        "TGLPersistentImage", [](TClassBuilder<TGLPersistentImage>& b) {
            b.Object("Picture", &TGLPersistentImage::Picture);
        });
    return info;
}

// The descriptor is the picture file itself.
void TGLPersistentImage::SaveDescriptor(const std::string& fileName) {
    Picture()->SaveToFile(fileName);
}

void TGLPersistentImage::LoadDescriptor(const std::string& fileName) {
    std::string name = RequestedFileName(fileName);
    try {
        std::unique_ptr<TGraphic> graphic = LoadGraphicFile(name);
        // A file with no loader for its extension, or no file at all, ends in the same error as a
        // failed load.
        if (!graphic) throw EInvalidGraphic("no picture");
        Picture()->SetGraphic(graphic.get());
    } catch (const Exception&) {
        // On any failure the picture is emptied before ETexture names the requested file.
        Picture()->SetGraphic(nullptr);
        throw ETexture("Could not open file: " + fileName);
    }
}

// ---- TGLPicFileImage ---------------------------------------------------------------------------

const TClassInfo& TGLPicFileImage::StaticClass() {
    static const TClassInfo info = DefineClass<TGLPicFileImage, TGLPictureImage>(
        "TGLPicFileImage", [](TClassBuilder<TGLPicFileImage>& b) {
            b.String("PictureFileName", &TGLPicFileImage::PictureFileName,
                     &TGLPicFileImage::SetPictureFileName);
        });
    return info;
}

void TGLPicFileImage::SetPictureFileName(const std::string& value) {
    if (value == file_name_) return;
    file_name_ = value;
    // A new name clears the warning, so a missing new file is reported once more.
    already_warned_ = false;
    Invalidate();
}

TGLBitmap32* TGLPicFileImage::ImageData(GLenum target) {
    // The file is read only while the picture is empty and a name is set; after the bitmap is
    // built the picture is emptied again, so only the bitmap is kept.
    if (Picture()->Width() <= 0 && !file_name_.empty()) {
        Quietly([&] {
            std::string name = RequestedFileName(file_name_);
            if (FileExists(name)) {
                std::unique_ptr<TGraphic> graphic = LoadGraphicFile(name);
                Picture()->SetGraphic(graphic.get());
            } else {
                Picture()->SetGraphic(nullptr);
                // The first miss throws through CouldNotOpen; later misses build the bitmap from
                // the empty picture without an error.
                if (!already_warned_) {
                    already_warned_ = true;
                    CouldNotOpen(file_name_);
                }
            }
        });
        TGLBitmap32* data = TGLPictureImage::ImageData(target);
        Quietly([&] { Picture()->SetGraphic(nullptr); });
        return data;
    }
    return TGLPictureImage::ImageData(target);
}

void TGLPicFileImage::Invalidate() {
    // The picture is emptied quietly, since its event would otherwise call Invalidate again.
    Quietly([&] { Picture()->SetGraphic(nullptr); });
    TGLPictureImage::Invalidate();
}

void TGLPicFileImage::SaveDescriptor(const std::string& fileName) {
    // The descriptor holds only the picture's file name.
    WriteTextFile(fileName, file_name_);
}

void TGLPicFileImage::LoadDescriptor(const std::string& fileName) {
    std::string name = RequestedFileName(fileName);
    // A file under 512 bytes with no NUL byte is read as a descriptor whose whole text is the
    // picture name; any other file is used as the picture, e.g. a 40 KB image names itself.
    if (FileByteSize(name) < 512) {
        std::string text = ReadTextFile(name);
        if (text.find('\0') == std::string::npos) {
            SetPictureFileName(text);
            return;
        }
    }
    SetPictureFileName(name);
}

void TGLPicFileImage::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLPicFileImage*>(source)) {
        // Only the file name is copied.
        file_name_ = other->file_name_;
        return;
    }
    TGLPictureImage::Assign(source);
}

// ---- TGLCubeMapImage ---------------------------------------------------------------------------

const TClassInfo& TGLCubeMapImage::StaticClass() {
    static const TClassInfo info = DefineClass<TGLCubeMapImage, TGLTextureImage>(
        "TGLCubeMapImage", [](TClassBuilder<TGLCubeMapImage>& b) {
            b.Object("PicturePX", &TGLCubeMapImage::PicturePX);
            b.Object("PictureNX", &TGLCubeMapImage::PictureNX);
            b.Object("PicturePY", &TGLCubeMapImage::PicturePY);
            b.Object("PictureNY", &TGLCubeMapImage::PictureNY);
            b.Object("PicturePZ", &TGLCubeMapImage::PicturePZ);
            b.Object("PictureNZ", &TGLCubeMapImage::PictureNZ);
        });
    return info;
}

TGLCubeMapImage::TGLCubeMapImage(TPersistent* owner) : TGLTextureImage(owner) {
    for (auto& picture : pictures_) {
        picture = std::make_unique<TPicture>();
        // Each of the six pictures invalidates the image on change unless the quiet flag is set.
        picture->OnChange = [this](TObject*) {
            if (!quiet_) Invalidate();
        };
    }
}

TGLCubeMapImage::~TGLCubeMapImage() {
    for (auto& picture : pictures_) picture->OnChange = nullptr;
}

TGLBitmap32* TGLCubeMapImage::ImageData(GLenum target) {
    int face = 0;
    // The face is the offset from GL_TEXTURE_CUBE_MAP_POSITIVE_X, e.g.
    // GL_TEXTURE_CUBE_MAP_NEGATIVE_Y gives 3; any other target uses face 0.
    if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
        face = int(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    // A fresh bitmap replaces the previous face's each call, flipped vertically as it is filled.
    bitmap_ = std::make_unique<TGLBitmap32>();
    bitmap_->SetVerticalFlipOnAssign(true);
    TScopedValue guard(quiet_, true);
    bitmap_->Assign(pictures_[face]->Graphic());
    return bitmap_.get();
}

void TGLCubeMapImage::SaveDescriptor(const std::string& fileName) {
    // Two header bytes, 0 then 1, followed by the six faces as bitmaps in stream form.
    std::ofstream file(fileName, std::ios::binary | std::ios::trunc);
    if (!file) throw ETexture("Could not open file: " + fileName);
    file.put(char(0x00)).put(char(0x01));
    // Each face at its own size (an empty one as the empty 0 x 0 bitmap), with its alpha.
    for (auto& picture : pictures_) {
        TBitmap face;
        face.Assign(picture->Graphic());
        face.SetPixelFormat(pf32bit);
        face.TBitmap::SaveToStream(file);
    }
    // A failed write anywhere above shows in the stream state here.
    if (!file) throw ETexture("Could not write file: " + fileName);
}

void TGLCubeMapImage::LoadDescriptor(const std::string& fileName) {
    std::string name = RequestedFileName(fileName);
    std::ifstream file(name, std::ios::binary);
    if (!file) CouldNotOpen(fileName);
    unsigned char version[2] = {0, 0};
    file.read(reinterpret_cast<char*>(version), 2);
    // The header must be read in full and be 0 then 1.
    Assert(file && version[0] == 0 && version[1] == 1, kGLTextureUnit,
           "Cube map descriptor does not start with 256");
    // Every face is read before any picture changes, so that a bad file changes nothing.
    std::unique_ptr<TBitmap> faces[6];
    for (auto& face : faces) {
        face = std::make_unique<TBitmap>();
        try {
            face->LoadFromStream(file);
        } catch (const EInvalidGraphic& e) {
            throw EInvalidGraphic("Cube map descriptor \"" + fileName + "\": " + e.what());
        }
    }
    {
        TScopedValue guard(quiet_, true);
        // Empty faces are stored as no graphic; the changes are muted, and the single Invalidate
        // below marks the texture once.
        for (int i = 0; i < 6; ++i) pictures_[i]->SetGraphic(faces[i]->Empty() ? nullptr : faces[i].get());
    }
    Invalidate();
}

void TGLCubeMapImage::Assign(const TPersistent* source) {
    auto* other = dynamic_cast<const TGLCubeMapImage*>(source);
    if (other == nullptr) {
        TGLTextureImage::Assign(source);
        return;
    }
    // Assigning to itself skips the copy but still invalidates.
    if (other != this) {
        TScopedValue guard(quiet_, true);
        for (int i = 0; i < 6; ++i) pictures_[i]->Assign(other->pictures_[i].get());
    }
    Invalidate();
}

// ---- Registries --------------------------------------------------------------------------------

const std::vector<const TGLTextureImageClass*>& TextureImageClasses() { return ImageClassList(); }

void RegisterTextureImageClass(const TGLTextureImageClass& cls) {
    auto& list = ImageClassList();
    // Classes are compared by address, so registering one twice keeps one entry.
    if (std::find(list.begin(), list.end(), &cls) == list.end()) list.push_back(&cls);
}

const TGLTextureImageClass* FindTextureImageClass(const std::string& name) {
    // The first class with that name wins, built-ins before registered ones; none gives nullptr.
    for (const TGLTextureImageClass* cls : ImageClassList())
        if (cls->Name() == name) return cls;
    return nullptr;
}

void RegisterPictureExtension(const std::string& extension, TGraphicClass graphicClass) {
    // No duplicate check is made, so an extension registered twice keeps its earlier entry in
    // LoadGraphicFile.
    PictureExtensions().push_back({extension, graphicClass});
}

std::unique_ptr<TGraphic> LoadGraphicFile(const std::string& fileName) {
    if (!FileExists(fileName)) return nullptr;
    // The extension is lower-cased, so "Wall.BMP" matches the built-in ".bmp" entry.
    const std::string ext = LowerCase(std::filesystem::path(fileName).extension().string());
    TGraphicClass graphicClass = nullptr;
    for (const TPictureExtension& entry : PictureExtensions())
        if (entry.extension == ext) {
            graphicClass = entry.graphicClass;
            break;
        }
    // Without a listed entry the extension without its dot is looked up as a graphic class; a lone
    // "." is not looked up.
    if (graphicClass == nullptr && ext.size() > 1) graphicClass = FindGraphicClass(ext.substr(1));
    if (graphicClass == nullptr) return nullptr;
    std::unique_ptr<TGraphic> graphic = graphicClass();
    // Errors from loading the file pass to the caller.
    graphic->LoadFromFile(fileName);
    return graphic;
}

} // namespace vantor
