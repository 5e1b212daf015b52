#pragma once
// Colours, fonts (Xft over fontconfig, UTF-8 text) and the canvas that controls paint on.

#include "platform/EnumInfo.h"
#include "platform/Properties.h"
#include "platform/Sets.h"
#include "platform/XDisplay.h"

#include <cstdint>
#include <functional>
#include <string>

typedef struct _XftFont XftFont;
typedef struct _XftDraw XftDraw;

namespace vantor {

// The colour as 0x00BBGGRR, system colours resolved through a fixed table.
TColor ColorToRGB(TColor color);

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool operator==(const TRect&) const = default;
};

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

using TFontCharset = uint8_t;
inline constexpr TFontCharset ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, CHINESEBIG5_CHARSET = 136;

VANTOR_ENUM(TFontStyle, uint8_t, fsBold, fsItalic, fsUnderline, fsStrikeOut);
using TFontStyles = TSet<TFontStyle>;

// A font description; the Xft font behind it is matched on first use. Height < 0 is the
// character height in pixels, Height > 0 the cell height (both served as the pixel size here).
class TFont : public TPersistent {
public:
    VANTOR_CLASS(TFont)

    TFont();
    ~TFont() override;
    void Assign(const TPersistent* source) override;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    int Size() const;  // points at 96 pixels per inch
    void SetSize(int points);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // Bold is drawn; the other styles are kept only.
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset);

    // Called after every change.
    std::function<void()> OnChange;

    // The Xft font: the family matched through fontconfig with Traditional Chinese coverage, so
    // that Chinese text never shows as boxes; falls back to any font covering it.
    XftFont* Handle() const;
    // Whether the Xft font has been opened (by Handle or a measurement) since the last change.
    bool HandleAllocated() const { return handle_ != nullptr; }
    // The family fontconfig chose.
    std::string MatchedFamily() const;
    int PixelSize() const;

    int TextWidth(const std::string& utf8) const;
    int Ascent() const;
    int LineHeight() const;

private:
    void Changed();
    void ReleaseHandle();

    std::string name_ = "Tahoma";
    int height_ = -13;
    TColor color_ = clWindowText;
    TFontStyles style_;
    TFontCharset charset_ = DEFAULT_CHARSET;
    mutable XftFont* handle_ = nullptr;
};

// Paints on one window for the length of a paint.
class TCanvas {
public:
    // visual (a Visual*) and colormap: the window's, or null and 0 for the screen's defaults.
    TCanvas(XWindow window, void* visual, unsigned long colormap, const TFont& font);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    void FillRect(const TRect& r, TColor color);
    void FrameRect(const TRect& r, TColor color);
    // A raised (or sunken) 3D frame, two pixels wide.
    void Bevel(const TRect& r, bool raised);
    // A dotted rectangle that marks the focused control.
    void FocusRect(const TRect& r);
    // Text whose cell starts at (x, y); the font colour unless given.
    void TextOut(int x, int y, const std::string& utf8, TColor color = clDefault);
    const TFont& Font() const { return font_; }

private:
    XftDraw* draw_;
    const TFont& font_;
};

} // namespace vantor
