/*
 * Tests the pixel buffer TGLBitmap32 and the texture classes, without any OpenGL calls. For the
 * buffer the tests cover brightness, gamma and alpha operations, height-to-normal conversion,
 * conversion to and from platform bitmaps, and upload sizes. For textures they cover the image
 * class registry, the largest allowed side, warnings for missing picture files, descriptor files,
 * what TGLTexture::Assign copies, and extra texture items. Filled builds a buffer of one size and
 * colour for these checks. TempPath gives a temporary file path as a string.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "materials/GLMaterial.h"
#include "materials/GLTexture.h"
#include "materials/GLUtils.h"
#include "support/TempPath.h"

// Pixel buffers, texture images and texture properties that need no OpenGL.

namespace vantor {
namespace {

// Each pixel is four bytes, red, green, blue and alpha. The loops read Width and Height back
// because the width may be rounded up to a multiple of 4.
std::unique_ptr<TGLBitmap32> Filled(int width, int height, std::uint8_t r, std::uint8_t g,
                                    std::uint8_t b, std::uint8_t a = 255) {
    auto result = std::make_unique<TGLBitmap32>();
    TGLBitmap32& bitmap = *result;
    bitmap.SetWidth(width);
    bitmap.SetHeight(height);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            std::uint8_t* p = bitmap.Pixel(x, y);
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    return result;
}

// Returns the temporary path as a string for the file helpers.
std::string TempPath(const std::string& name) { return test::TempPath(name).string(); }

TEST(Bitmap32, TablesAndChannelSteps) {
    const std::uint8_t* table = SqrtTable();
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 15);
    EXPECT_EQ(table[64], 127);
    EXPECT_EQ(table[128], 180);
    EXPECT_EQ(table[255], 255);

    struct Row {
        const char* name;
        void (*step)(TGLBitmap32&);
        std::uint8_t in, out;
    };
    // Brightness multiplies each channel and caps it at 255. An infinite factor leaves 0 at 0.
    // Gamma 0.5 at 128 gives (128 / 255)^2 * 255 = 64.25, which rounds to 64.
    const Row rows[] = {
        {"brightness 2 at 100", [](TGLBitmap32& b) { b.ScaleBrightness(2); }, 100, 200},
        {"brightness 2 at 200", [](TGLBitmap32& b) { b.ScaleBrightness(2); }, 200, 255},
        {"brightness 1e10 at 200", [](TGLBitmap32& b) { b.ScaleBrightness(1e10f); }, 200, 255},
        {"brightness infinite at 1", [](TGLBitmap32& b) { b.ScaleBrightness(INFINITY); }, 1, 255},
        {"brightness infinite at 0", [](TGLBitmap32& b) { b.ScaleBrightness(INFINITY); }, 0, 0},
        {"gamma 0.5 at 128", [](TGLBitmap32& b) { b.ApplyGamma(0.5f); }, 128, 64},
        // Below 0.1 the exponent is 10: (128 / 255)^10 * 255 rounds to 0.
        {"gamma 0.05 at 128", [](TGLBitmap32& b) { b.ApplyGamma(0.05f); }, 128, 0},
        {"gamma 0.05 at 250", [](TGLBitmap32& b) { b.ApplyGamma(0.05f); }, 250, 209},
    };
    // Each row fills a 4 by 1 buffer with the input value. It checks the red channel of the first
    // pixel and that alpha 77 is left alone.
    for (const Row& row : rows) {
        auto bitmap = Filled(4, 1, row.in, row.in, row.in, 77);
        row.step(*bitmap);
        EXPECT_EQ(bitmap->Pixel(0, 0)[0], row.out) << row.name;
        EXPECT_EQ(bitmap->Pixel(0, 0)[3], 77) << row.name << ": alpha changed";
    }
    auto owner = Filled(4, 1, 1, 1, 1);
    TGLBitmap32& bitmap = *owner;
    // Invalid arguments assert before any pixel changes.
    EXPECT_THROW(bitmap.ScaleBrightness(-1), EAssertionFailed);
    EXPECT_THROW(bitmap.ApplyGamma(0), EAssertionFailed);
    EXPECT_EQ(bitmap.Pixel(0, 0)[0], 1);
}

// With key 0x000000, only exactly black pixels get alpha 0. The pixel with red 1 already gets 255.
TEST(Bitmap32, AlphaRules) {
    auto owner = Filled(4, 1, 0, 0, 0, 200);
    TGLBitmap32& bitmap = *owner;
    bitmap.Pixel(1, 0)[0] = 1;                                       // almost black
    bitmap.Pixel(2, 0)[0] = 30, bitmap.Pixel(2, 0)[1] = 60, bitmap.Pixel(2, 0)[2] = 90;
    bitmap.AlphaFromColorKey(0x000000);
    EXPECT_EQ(bitmap.Pixel(0, 0)[3], 0);
    EXPECT_EQ(bitmap.Pixel(1, 0)[3], 255);
    EXPECT_EQ(bitmap.Pixel(2, 0)[3], 255);
    bitmap.AlphaFromMeanRGB();
    // The mean of (30, 60, 90) is 60, and inverting it gives 255 - 60 = 195.
    EXPECT_EQ(bitmap.Pixel(2, 0)[3], 60);
    bitmap.AlphaInvert();
    EXPECT_EQ(bitmap.Pixel(2, 0)[3], 195);
    bitmap.AlphaSqrt();
    EXPECT_EQ(bitmap.Pixel(2, 0)[3], SqrtTable()[60]);
    // AlphaFill sets every pixel's alpha, including the last pixel, which no earlier step singled
    // out.
    bitmap.AlphaFill(9);
    EXPECT_EQ(bitmap.Pixel(3, 0)[3], 9);
}

// A uniform height has no slope anywhere, so every pixel becomes the straight-up normal 128, 128,
// 255 whatever the wrap flags are.
TEST(Bitmap32, HeightToNormalMap) {
    auto flatOwner = Filled(4, 4, 10, 99, 30);
    TGLBitmap32& flat = *flatOwner;
    flat.HeightToNormalMap(true, true, 5);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* p = flat.Pixel(x, y);
            EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{128, 128, 255, 255}));
        }
    // A ramp rising to the right by 10 per column, unwrapped: inside, dx = scale * -20.
    auto rampOwner = Filled(4, 1, 0, 0, 0);
    TGLBitmap32& ramp = *rampOwner;
    // Heights are read from the green channel.
    for (int x = 0; x < 4; ++x) ramp.Pixel(x, 0)[1] = std::uint8_t(10 * x);
    ramp.HeightToNormalMap(false, false, 0.05f);
    // dx = -1, dy = 0, l = 127 / sqrt(2): R = round(-89.8 + 128) = 38, B = round(89.8 + 128) = 218.
    EXPECT_EQ(ramp.Pixel(1, 0)[0], 38);
    // Green stays at 128 because the row has no vertical slope.
    EXPECT_EQ(ramp.Pixel(1, 0)[1], 128);
    EXPECT_EQ(ramp.Pixel(1, 0)[2], 218);
}

// Platform rows store blue, green, red, while the buffer stores red, green, blue, alpha. Source
// byte 0 therefore lands in channel 2, and 24-bit input gets alpha 255. Without the flip, the top
// row becomes the buffer's last row.
TEST(Bitmap32, ConversionFromPlatformBitmaps) {
    // Width 8, 24 bits: converted directly, the top row landing in the last row of Data.
    TBitmap eight(8, 2, pf24bit);
    eight.ScanLine(0)[0] = 11;  // blue of the top-left pixel
    eight.ScanLine(1)[2] = 22;  // red of the bottom-left pixel
    TGLBitmap32 bitmap;
    bitmap.Assign(&eight);
    ASSERT_EQ(bitmap.Width(), 8);
    EXPECT_EQ(bitmap.Pixel(0, 1)[2], 11);
    EXPECT_EQ(bitmap.Pixel(0, 0)[0], 22);
    EXPECT_EQ(bitmap.Pixel(0, 0)[3], 255);
    // With the flip enabled, the top row lands in row 0.
    bitmap.SetVerticalFlipOnAssign(true);
    bitmap.Assign(&eight);
    EXPECT_EQ(bitmap.Pixel(0, 0)[2], 11);

    // Width 6: drawn stretched onto an 8-wide bitmap first; the right-most pixel lands in the
    // last column, with its alpha.
    TBitmap six(6, 1, pf32bit);
    six.ScanLine(0)[5 * 4 + 2] = 200;
    six.ScanLine(0)[5 * 4 + 3] = 40;
    TGLBitmap32 stretched;
    stretched.Assign(&six);
    // The widths 6 and 30 are rounded up to 8 and 32.
    ASSERT_EQ(stretched.Width(), 8);
    EXPECT_EQ(stretched.Pixel(7, 0)[0], 200);
    EXPECT_EQ(stretched.Pixel(5, 0)[0], 0);
    EXPECT_EQ(stretched.Pixel(7, 0)[3], 40);
    // A transparent PNG 30 pixels wide stays transparent.
    TPngImage png(30, 2, pf32bit);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 30; ++x) png.ScanLine(y)[4 * x + 3] = 0;
    stretched.Assign(&png);
    ASSERT_EQ(stretched.Width(), 32);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(stretched.Pixel(x, 1)[3], 0) << x;

    // And back: a 32-bit platform bitmap, top row first.
    auto back = bitmap.ToPlatformBitmap();
    EXPECT_EQ(back->PixelFormat(), pf32bit);
    EXPECT_EQ(back->ScanLine(1)[0], 11);

    // A negative height asserts, and a width of 5 is rounded up to 8.
    TGLBitmap32 negative;
    EXPECT_THROW(negative.SetHeight(-1), EAssertionFailed);
    negative.SetWidth(5);
    EXPECT_EQ(negative.Width(), 8);
}

// 7y + 3i + 1 gives every byte in a row its own value, because 3 and 256 share no factor. Output
// row 2 - y undoes the bottom-up order, and 24-bit input must come out with alpha 255.
TEST(Bitmap32, ConversionKeepsEveryPixelOfEveryRow) {
    // Rows are converted several pixels a step with the rest one by one: every width, both
    // formats, each pixel distinct, and the last row ending the source's memory.
    for (TPixelFormat format : {pf24bit, pf32bit})
        for (int width : {4, 8, 12, 20, 36}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", format " << int(format));
            TBitmap source(width, 3, format);
            const int bpp = source.BytesPerPixel();
            for (int y = 0; y < 3; ++y)
                for (int i = 0; i < width * bpp; ++i) source.ScanLine(y)[i] = std::uint8_t(7 * y + 3 * i + 1);
            TGLBitmap32 bitmap;
            bitmap.Assign(&source);
            ASSERT_EQ(bitmap.Width(), width);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* in = source.ScanLine(y) + x * bpp;
                    const std::uint8_t* out = bitmap.Pixel(x, 2 - y);
                    ASSERT_EQ(out[0], in[2]) << x << "," << y;
                    ASSERT_EQ(out[1], in[1]) << x << "," << y;
                    ASSERT_EQ(out[2], in[0]) << x << "," << y;
                    ASSERT_EQ(out[3], bpp == 4 ? in[3] : 255) << x << "," << y;
                }
        }
}

// Each side is rounded up to a power of two and capped at the maximum. 300 by 200 becomes 512 by
// 256, and with a maximum of 256 the width is capped to 256.
TEST(Bitmap32, UploadSizes) {
    struct Row {
        int w, h, max, uw, uh;
    } rows[] = {{300, 200, 4096, 512, 256}, {300, 200, 256, 256, 256}, {256, 128, 4096, 256, 128},
                {1, 1, 4096, 1, 1}};
    for (const Row& r : rows) {
        int w = 0, h = 0;
        TextureUploadSize(r.w, r.h, r.max, w, h);
        EXPECT_EQ(w, r.uw) << r.w << "x" << r.h << " max " << r.max;
        EXPECT_EQ(h, r.uh) << r.w << "x" << r.h << " max " << r.max;
    }
    // NextPowerOfTwo gives 1 for 0, and 1024 for 513.
    EXPECT_EQ(NextPowerOfTwo(0), 1);
    EXPECT_EQ(NextPowerOfTwo(513), 1024);
}

// The classes are listed in registration order. FindTextureImageClass matches names exactly, so a
// lower-case name is not found.
TEST(TextureImages, RegistriesAndImageClassName) {
    std::vector<std::string> names;
    for (const TGLTextureImageClass* cls : TextureImageClasses()) names.push_back(cls->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"TGLBlankImage", "TGLPersistentImage",
                                               "TGLPicFileImage", "TGLCubeMapImage",
                                               "TGLFloatDataImage"}));
    EXPECT_EQ(FindTextureImageClass("tglblankimage"), nullptr);

    TGLTexture texture(nullptr);
    EXPECT_EQ(texture.ImageClassName(), "TGLPersistentImage");
    // An unknown class name leaves the current image class in place.
    texture.SetImageClassName("TGLNoSuchImage");
    EXPECT_EQ(texture.ImageClassName(), "TGLPersistentImage");
    texture.SetImageClassName("TGLFloatDataImage");
    EXPECT_EQ(texture.Image()->TextureTarget(), kGLTextureRectangleNV);
    // The float-data image passes a dynamic_cast to TGLBlankImage. A width of -5 is raised to 1
    // and marks the image as changed.
    auto* blank = dynamic_cast<TGLBlankImage*>(texture.Image());
    ASSERT_NE(blank, nullptr);
    blank->SetWidth(-5);
    EXPECT_EQ(blank->Width(), 1);
    EXPECT_TRUE(texture.ChangeFlags() & TGLTexture::kImageChanged);
}

// Sizes past the largest picture side are refused with their value, from a setter or from a
// descriptor file, and the size stays; a pixel buffer refuses them too.
TEST(TextureImages, SidesAboveTheLargestPictureAreRefused) {
    // The largest side is 16384. A refused value is named in the error text and the old size
    // stays, including the default height of 256.
    for (const char* cls : {"TGLBlankImage", "TGLFloatDataImage"}) {
        SCOPED_TRACE(cls);
        TGLTexture texture(nullptr);
        texture.SetImageClassName(cls);
        auto* image = static_cast<TGLBlankImage*>(texture.Image());
        image->SetWidth(16384);
        EXPECT_EQ(image->Width(), 16384);
        try {
            image->SetHeight(50000);
            ADD_FAILURE() << "accepted";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Text(), "Image height 50000 above 16384");
        }
        EXPECT_THROW(image->SetWidth(16385), EAssertionFailed);
        EXPECT_EQ(image->Width(), 16384);
        EXPECT_EQ(image->Height(), 256);
        const std::string path = TempPath("huge-blank.txt");
        // A descriptor asking for larger sides is refused in the same way, and the width stays.
        WriteTextFile(path, "[BlankImage]\r\nWidth=50000\r\nHeight=50000");
        EXPECT_THROW(image->LoadDescriptor(path), EAssertionFailed);
        EXPECT_EQ(image->Width(), 16384);
        std::remove(path.c_str());
    }
    TGLBitmap32 bitmap;
    // The pixel buffer also asserts on such sizes and allocates nothing.
    EXPECT_THROW(bitmap.SetWidth(16385), EAssertionFailed);
    EXPECT_THROW(bitmap.SetHeight(50000), EAssertionFailed);
    EXPECT_EQ(bitmap.DataSize(), 0u);
}

// The first read of a missing file raises the warning once. Reading again, or setting the same
// name again, stays silent. A different missing name warns again.
TEST(TextureImages, MissingPictureFileWarnsOncePerName) {
    TGLTexture texture(nullptr);
    texture.SetImageClassName("TGLPicFileImage");
    auto* image = static_cast<TGLPicFileImage*>(texture.Image());
    image->SetPictureFileName(TempPath("missing-a.bmp"));
    EXPECT_THROW(image->ImageData(GL_TEXTURE_2D), EAssertionFailed);
    EXPECT_NO_THROW(image->ImageData(GL_TEXTURE_2D));
    image->SetPictureFileName(TempPath("missing-a.bmp"));
    EXPECT_NO_THROW(image->ImageData(GL_TEXTURE_2D));
    image->SetPictureFileName(TempPath("missing-b.bmp"));
    try {
        image->ImageData(GL_TEXTURE_2D);
        ADD_FAILURE() << "no warning for a new missing file";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(std::string(e.what()).find("Could not open file: "), std::string::npos);
    }

    // A file that exists is loaded for the upload and dropped again: only its name is kept.
    std::string path = TempPath("pic.bmp");
    TBitmap(4, 2, pf24bit).SaveToFile(path);
    image->SetPictureFileName(path);
    // Loading gives a 4-pixel-wide buffer, and afterwards the picture holds no graphic.
    TGLBitmap32* data = image->ImageData(GL_TEXTURE_2D);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Width(), 4);
    EXPECT_EQ(image->Picture()->Graphic(), nullptr);
    std::remove(path.c_str());
}

// A blank image's descriptor is text with CRLF line ends. Loading it restores the width, and
// loading a deleted file asserts and keeps the width.
TEST(TextureImages, DescriptorFiles) {
    TGLTexture texture(nullptr);
    texture.SetImageClassName("TGLBlankImage");
    auto* blank = static_cast<TGLBlankImage*>(texture.Image());
    blank->SetWidth(32);
    blank->SetHeight(16);
    std::string path = TempPath("blank.txt");
    blank->SaveDescriptor(path);
    EXPECT_EQ(ReadTextFile(path), "[BlankImage]\r\nWidth=32\r\nHeight=16");
    blank->SetWidth(1);
    blank->LoadDescriptor(path);
    EXPECT_EQ(blank->Width(), 32);
    std::remove(path.c_str());
    EXPECT_THROW(blank->LoadDescriptor(path), EAssertionFailed);
    EXPECT_EQ(blank->Width(), 32);

    // A cube map: six BMP faces after the value 256; a bad start changes nothing.
    texture.SetImageClassName("TGLCubeMapImage");
    auto* cube = static_cast<TGLCubeMapImage*>(texture.Image());
    // Each face gets a different red value in its first pixel, so faces that are saved and loaded
    // in the wrong order would show up.
    for (int face = 0; face < 6; ++face) {
        TBitmap bitmap(4, 4, pf24bit);
        bitmap.ScanLine(0)[2] = std::uint8_t(40 * face);
        cube->Pictures(face)->SetGraphic(&bitmap);
    }
    std::string cubePath = TempPath("cube.bin");
    cube->SaveDescriptor(cubePath);
    TGLTexture other(nullptr);
    other.SetImageClassName("TGLCubeMapImage");
    auto* loaded = static_cast<TGLCubeMapImage*>(other.Image());
    loaded->LoadDescriptor(cubePath);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(static_cast<TBitmap*>(loaded->Pictures(face)->Graphic())->ScanLine(0)[2], 40 * face);
    WriteTextFile(cubePath, "xx");
    // A file with a bad start asserts, and the loaded faces keep their width of 4.
    EXPECT_THROW(loaded->LoadDescriptor(cubePath), EAssertionFailed);
    EXPECT_EQ(loaded->Width(), 4);
    std::remove(cubePath.c_str());
}

// Faces whose width is no multiple of 4 come back at their size with every pixel and its alpha,
// and an empty face comes back empty: the file reads.
TEST(TextureImages, CubeMapDescriptorKeepsOddSizesAndEmptyFaces) {
    TGLTexture texture(nullptr);
    texture.SetImageClassName("TGLCubeMapImage");
    auto* cube = static_cast<TGLCubeMapImage*>(texture.Image());
    // Only five faces get a 6 by 6, 32-bit picture. The sixth stays empty and must come back with
    // no graphic.
    for (int face = 0; face < 5; ++face) {
        TBitmap bitmap(6, 6, pf32bit);
        bitmap.ScanLine(5)[4 * 5 + 2] = std::uint8_t(40 * face); // red of the bottom right pixel
        bitmap.ScanLine(0)[3] = 128;                              // alpha of the top left pixel
        cube->Pictures(face)->SetGraphic(&bitmap);
    }
    const std::string path = TempPath("odd-cube.bin");
    cube->SaveDescriptor(path);
    TGLTexture other(nullptr);
    other.SetImageClassName("TGLCubeMapImage");
    auto* loaded = static_cast<TGLCubeMapImage*>(other.Image());
    ASSERT_NO_THROW(loaded->LoadDescriptor(path));
    std::remove(path.c_str());
    for (int face = 0; face < 5; ++face) {
        SCOPED_TRACE(face);
        auto* bitmap = dynamic_cast<TBitmap*>(loaded->Pictures(face)->Graphic());
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->Width(), 6);
        ASSERT_EQ(bitmap->Height(), 6);
        ASSERT_EQ(bitmap->PixelFormat(), pf32bit);
        EXPECT_EQ(bitmap->ScanLine(5)[4 * 5 + 2], 40 * face);
        EXPECT_EQ(bitmap->ScanLine(0)[3], 128);
    }
    EXPECT_EQ(loaded->Pictures(5)->Graphic(), nullptr);
}

// Assign copies the sampling settings and the image class. Brightness, gamma, filtering quality,
// normal map scale and environment colour keep the target's defaults: 1, 1, isotropic, 0.125 and
// 0.
TEST(Texture, AssignCopiesTheSamplingButNotTheProcessing) {
    TGLTexture source(nullptr), target(nullptr);
    source.SetMinFilter(miNearest);
    source.SetTextureMode(tmModulate);
    source.SetMappingMode(tmmSphere);
    source.SetDisabled(false);
    source.SetImageBrightness(2);
    source.SetImageGamma(3);
    source.SetFilteringQuality(tfAnisotropic);
    source.SetNormalMapScale(1);
    source.EnvColor()->SetColorVector({1, 1, 1, 1});
    source.SetImageClassName("TGLBlankImage");
    target.Assign(&source);
    EXPECT_EQ(target.MinFilter(), miNearest);
    EXPECT_EQ(target.TextureMode(), tmModulate);
    EXPECT_EQ(target.MappingMode(), tmmSphere);
    EXPECT_FALSE(target.Disabled());
    EXPECT_EQ(target.ImageClassName(), "TGLBlankImage");
    EXPECT_EQ(target.ImageBrightness(), 1);
    EXPECT_EQ(target.ImageGamma(), 1);
    EXPECT_EQ(target.FilteringQuality(), tfIsotropic);
    EXPECT_EQ(target.NormalMapScale(), 0.125f);
    EXPECT_EQ(target.EnvColor()->Color().x, 0);
    EXPECT_EQ(target.ChangeFlags(), 3u);
    // Assigning null resets the texture: disabled, the persistent image class, and
    // MappingTCoordinates with x equal to 1.
    target.Assign(nullptr);
    EXPECT_TRUE(target.Disabled());
    EXPECT_EQ(target.ImageClassName(), "TGLPersistentImage");
    EXPECT_EQ(target.MappingTCoordinates()->Value().x, 1);
}

// A new item's texture index is its position, and a negative index is raised to 0. A unit counts
// as enabled only once that item's texture is enabled. Scaling makes the item's matrix
// non-identity, with the scale on the diagonal.
TEST(Texture, ExtraTextureItems) {
    TGLMaterial material(nullptr);
    TGLTextureExItem* first = material.TextureEx()->Add();
    TGLTextureExItem* second = material.TextureEx()->Add();
    EXPECT_EQ(first->TextureIndex(), 0);
    EXPECT_EQ(second->TextureIndex(), 1);
    second->SetTextureIndex(-3);
    EXPECT_EQ(second->TextureIndex(), 0);
    second->SetTextureIndex(2);
    EXPECT_EQ(second->DisplayName(), "Tex [2]");
    EXPECT_FALSE(material.TextureEx()->IsTextureEnabledAtUnit(2));
    second->Texture()->SetDisabled(false);
    EXPECT_TRUE(material.TextureEx()->IsTextureEnabledAtUnit(2));
    second->TextureScale()->SetX(2);
    EXPECT_FALSE(second->IdentityMatrix());
    EXPECT_EQ(second->ItemTextureMatrix()(0, 0), 2);
}

} // namespace
} // namespace vantor
