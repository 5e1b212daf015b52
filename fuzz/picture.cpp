// Feeds arbitrary bytes to the picture decoders. The first byte picks the format (BMP, PNG or
// JPEG); the rest is the file. A malformed file must fail with EInvalidGraphic and leave the
// graphic as it was; a file that decodes must give a picture whose every row can be read and that
// writes and reads back with the same size.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "platform/Graphics.h"

using namespace vantor;

namespace {

// A run-length BMP of a few bytes may rightly claim up to 16384 x 16384 pixels (an early end of
// the bitmap leaves the rest at the first colour). Decoding it is linear but takes seconds under
// the sanitizers, which only slows the search: such files are passed over.
bool ClaimsAHugeBitmap(const std::uint8_t* file, std::size_t size) {
    if (size < 26 || file[0] != 'B' || file[1] != 'M') return false;
    auto le = [file](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int k = bytes - 1; k >= 0; --k) v = v << 8 | file[at + std::size_t(k)];
        return v;
    };
    const bool core = le(14, 4) == 12;
    const std::int64_t width = core ? std::int64_t{le(18, 2)} : std::int64_t{std::int32_t(le(18, 4))};
    const std::int64_t height = core ? std::int64_t{le(20, 2)} : std::int64_t{std::int32_t(le(22, 4))};
    return std::llabs(width) * std::llabs(height) > (std::int64_t{1} << 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] % 3 == 0 && ClaimsAHugeBitmap(data + 1, size - 1)) return 0;
    std::unique_ptr<TBitmap> graphic;
    switch (data[0] % 3) {
    case 0: graphic = std::make_unique<TBitmap>(); break;
    case 1: graphic = std::make_unique<TPngImage>(); break;
    default: graphic = std::make_unique<TJpegImage>(); break;
    }
    graphic->SetSize(2, 1);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    try {
        graphic->LoadFromStream(in);
    } catch (const EInvalidGraphic&) {
        if (graphic->Width() != 2 || graphic->Height() != 1) std::abort();
        return 0;
    }
    if (graphic->Width() < 1 || graphic->Height() < 1 || graphic->Width() > kMaxPictureSide ||
        graphic->Height() > kMaxPictureSide)
        std::abort();
    unsigned sum = 0;
    for (int y = 0; y < graphic->Height(); ++y)
        sum += graphic->ScanLine(y)[graphic->Width() * graphic->BytesPerPixel() - 1];
    std::stringstream again;
    graphic->SaveToStream(again);
    auto copy = std::make_unique<TBitmap>();
    if (dynamic_cast<TPngImage*>(graphic.get()) != nullptr) copy = std::make_unique<TPngImage>();
    if (dynamic_cast<TJpegImage*>(graphic.get()) != nullptr) copy = std::make_unique<TJpegImage>();
    copy->LoadFromStream(again);
    if (copy->Width() != graphic->Width() || copy->Height() != graphic->Height()) std::abort();
    return static_cast<int>(sum & 0);
}
