/*
 * Turns font descriptions into Xft fonts and paints rectangles, frames and UTF-8 text on a window.
 * A TFont opens its Xft font lazily in Handle, through fontconfig with a Traditional Chinese
 * language hint. It caches the result until a change that affects the glyphs drops it. TCanvas
 * wraps one XftDraw for a window. It borrows the caller's TFont, which must outlive it. Every
 * colour passes through ColorToRGB and ToXftColor and is freed again after each single drawing
 * call.
 */
#include "platform/Font.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>

namespace vantor {

TColor ColorToRGB(TColor color) {
    // Non-negative values are plain colours, and only the low 24 bits are kept. Negative values
    // are system colours, picked by their low byte from the table below; unknown ones give the
    // default.
    if (color >= 0) return color & 0xFFFFFF;
    switch (color & 0xFF) {
    case 5: return 0xFFFFFF;   // window
    case 8: return 0x000000;   // window text
    case 13: return 0xFF9933;  // highlight
    case 15: return 0xF0F0F0;  // button face
    case 16: return 0xA0A0A0;  // button shadow
    case 18: return 0x000000;  // button text
    case 20: return 0xFFFFFF;  // button highlight
    case 21: return 0x696969;  // 3D dark shadow
    default: return 0xC0C0C0;
    }
}

namespace {

constexpr FcChar32 kChineseProbe = 0x4E2D;  // 中

// True only when fontconfig reports a charset for the pattern and that charset contains c.
bool Covers(FcPattern* pattern, FcChar32 c) {
    FcCharSet* charset = nullptr;
    return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset) == FcResultMatch &&
           FcCharSetHasChar(charset, c);
}

// Builds a query from family, pixel size, weight and the zh-tw language, then lets Xft fill in
// defaults and pick the best match. The query pattern is destroyed here. The returned match
// belongs to the caller and may be null.
FcPattern* Match(const std::string& family, double pixels, bool bold) {
    Display* display = XDisplay::Get();
    FcPattern* pattern = FcPatternCreate();
    // An empty family leaves the choice to fontconfig, which Handle relies on for its fallback.
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("zh-tw"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcResult result;
    FcPattern* match = XftFontMatch(display, XDisplay::Screen(), pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

void ToXftColor(TColor color, XftColor& out) {
    TColor rgb = ColorToRGB(color);
    XRenderColor rc;
    // Colours are 0x00BBGGRR, so red is the low byte. Multiplying by 0x101 widens 8 bits to 16, so
    // 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
    rc.red = uint16_t((rgb & 0xFF) * 0x101);
    rc.green = uint16_t(((rgb >> 8) & 0xFF) * 0x101);
    rc.blue = uint16_t(((rgb >> 16) & 0xFF) * 0x101);
    rc.alpha = 0xFFFF;
    Display* display = XDisplay::Get();
    int screen = XDisplay::Screen();
    XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen),
                       &rc, &out);
}

void FreeXftColor(XftColor& color) {
    Display* display = XDisplay::Get();
    int screen = XDisplay::Screen();
    XftColorFree(display, DefaultVisual(display, screen), DefaultColormap(display, screen), &color);
}

} // namespace

const TClassInfo& TFont::StaticClass() {
    // Property defaults here repeat the field initializers in the class, so values equal to them
    // can be left out of a description.
    static const TClassInfo info = DefineClass<TFont, TPersistent>("TFont", [](TClassBuilder<TFont>& b) {
        static const TIdentEntry charsets[] = {
            {ANSI_CHARSET, "ANSI_CHARSET"},
            {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
            {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"},
        };
        b.Integer("Charset", &TFont::Charset, &TFont::SetCharset).Default(DEFAULT_CHARSET).Idents(charsets);
        b.Color("Color", &TFont::Color, &TFont::SetColor).Default(clWindowText);
        b.Integer("Height", &TFont::Height, &TFont::SetHeight).Default(-13);
        b.String("Name", &TFont::Name, &TFont::SetName).Default("Tahoma");
        b.Set("Style", &TFont::Style, &TFont::SetStyle);
    });
    return info;
}

// Registers the class while the program is loaded, before main runs.
static TClassRegistration registration(TFont::StaticClass());

TFont::TFont() = default;

TFont::~TFont() { ReleaseHandle(); }

void TFont::ReleaseHandle() {
    // The Xft font is closed only while the display is still open; otherwise the pointer is just
    // forgotten.
    if (handle_ && XDisplay::IsOpen()) XftFontClose(XDisplay::Get(), handle_);
    handle_ = nullptr;
}

// Dropping the handle makes the next Handle call match again with the new name, height or style.
void TFont::Changed() {
    ReleaseHandle();
    if (OnChange) OnChange();
}

// Sources that are not fonts go to the base class. Fonts are copied field by field, followed by a
// single Changed, so listeners hear one notification.
void TFont::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TFont*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    name_ = other->name_;
    height_ = other->height_;
    color_ = other->color_;
    style_ = other->style_;
    charset_ = other->charset_;
    Changed();
}

void TFont::SetName(const std::string& name) {
    if (name == name_) return;
    name_ = name;
    Changed();
}

void TFont::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    Changed();
}

// Converts pixels at 96 per inch to points, ignoring the sign. Height -13 gives 13*72/96 = 9.75,
// which rounds to 10. SetSize(10) gives 10*96/72 = 13.33, which rounds to 13, stored as -13.
int TFont::Size() const { return int(std::lround(-height_ * 72.0 / 96.0)); }

void TFont::SetSize(int points) { SetHeight(-int(std::lround(points * 96.0 / 72.0))); }

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    // Colour is applied only when drawing, so the open Xft font stays valid and only OnChange
    // fires.
    if (OnChange) OnChange();
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TFont::SetCharset(TFontCharset charset) {
    if (charset == charset_) return;
    charset_ = charset;
    // Charset plays no part in matching, so, as with colour, the handle is kept.
    if (OnChange) OnChange();
}

// Both signs of Height give the same pixel size; 0 is raised to 1 so fontconfig never gets a zero
// size.
int TFont::PixelSize() const { return std::max(1, std::abs(height_)); }

XftFont* TFont::Handle() const {
    if (handle_) return handle_;
    // Only bold reaches fontconfig; italic, underline and strike-out do not.
    FcPattern* match = Match(name_, PixelSize(), style_.Contains(fsBold));
    if (!match || !Covers(match, kChineseProbe)) {
        // The family exists but has no Chinese glyphs: any font of the language will do.
        if (match) FcPatternDestroy(match);
        // The retry is not checked for coverage again, and only a null result is refused.
        match = Match("", PixelSize(), style_.Contains(fsBold));
    }
    if (!match) throw Exception("No font matches \"" + name_ + "\"");
    // On success the Xft font owns match; on failure it stays ours and is destroyed below.
    handle_ = XftFontOpenPattern(XDisplay::Get(), match);  // takes the pattern
    if (!handle_) {
        FcPatternDestroy(match);
        throw Exception("Cannot open font \"" + name_ + "\"");
    }
    return handle_;
}

std::string TFont::MatchedFamily() const {
    FcChar8* family = nullptr;
    // This may open the font first, so it can throw like Handle.
    if (FcPatternGetString(Handle()->pattern, FC_FAMILY, 0, &family) != FcResultMatch) return "";
    return reinterpret_cast<const char*>(family);
}

int TFont::TextWidth(const std::string& utf8) const {
    XGlyphInfo info;
    XftTextExtentsUtf8(XDisplay::Get(), Handle(), reinterpret_cast<const FcChar8*>(utf8.data()),
                       int(utf8.size()), &info);
    // xOff is the pen advance after the whole string, used as its width.
    return info.xOff;
}

int TFont::Ascent() const { return Handle()->ascent; }

int TFont::LineHeight() const { return Handle()->ascent + Handle()->descent; }

// --- Canvas ------------------------------------------------------------------------------

TCanvas::TCanvas(XWindow window, void* visual, unsigned long colormap, const TFont& font) : font_(font) {
    // Null visual and zero colormap fall back to the screen defaults.
    Display* display = XDisplay::Get();
    if (!visual) visual = DefaultVisual(display, XDisplay::Screen());
    if (!colormap) colormap = DefaultColormap(display, XDisplay::Screen());
    draw_ = XftDrawCreate(display, window, static_cast<Visual*>(visual), colormap);
    if (!draw_) throw EXError("Cannot paint on window");
}

TCanvas::~TCanvas() { XftDrawDestroy(draw_); }

void TCanvas::FillRect(const TRect& r, TColor color) {
    // Empty or inverted rectangles are skipped, so the unsigned casts below never wrap.
    if (r.Width() <= 0 || r.Height() <= 0) return;
    XftColor c;
    ToXftColor(color, c);
    XftDrawRect(draw_, &c, r.Left, r.Top, unsigned(r.Width()), unsigned(r.Height()));
    FreeXftColor(c);
}

void TCanvas::FrameRect(const TRect& r, TColor color) {
    // Four one-pixel strips: top, bottom, left, right. The corners are painted twice.
    FillRect({r.Left, r.Top, r.Right, r.Top + 1}, color);
    FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
    FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, color);
    FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, color);
}

void TCanvas::Bevel(const TRect& r, bool raised) {
    // Raised puts the light colour on the top and left edges and the dark one on the bottom and
    // right; sunken swaps them. A second, inner strip one pixel inside the bottom and right edges
    // makes the frame two pixels wide.
    TColor outer_light = raised ? clBtnHighlight : cl3DDkShadow;
    TColor outer_dark = raised ? cl3DDkShadow : clBtnHighlight;
    TColor inner_dark = raised ? clBtnShadow : clBtnFace;
    FillRect({r.Left, r.Top, r.Right, r.Top + 1}, outer_light);
    FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, outer_light);
    FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, outer_dark);
    FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, outer_dark);
    FillRect({r.Left + 1, r.Bottom - 2, r.Right - 1, r.Bottom - 1}, inner_dark);
    FillRect({r.Right - 2, r.Top + 1, r.Right - 1, r.Bottom - 1}, inner_dark);
}

void TCanvas::FocusRect(const TRect& r) {
    // Every second pixel is set. For Left 0 and Right 5, the dots land at x = 0, 2 and 4.
    for (int x = r.Left; x < r.Right; x += 2) {
        FillRect({x, r.Top, x + 1, r.Top + 1}, clBlack);
        FillRect({x, r.Bottom - 1, x + 1, r.Bottom}, clBlack);
    }
    for (int y = r.Top; y < r.Bottom; y += 2) {
        FillRect({r.Left, y, r.Left + 1, y + 1}, clBlack);
        FillRect({r.Right - 1, y, r.Right, y + 1}, clBlack);
    }
}

void TCanvas::TextOut(int x, int y, const std::string& utf8, TColor color) {
    XftColor c;
    ToXftColor(color == clDefault ? font_.Color() : color, c);
    XftFont* font = font_.Handle();
    // y is the top of the text cell; adding the ascent moves it to the baseline that Xft draws on.
    XftDrawStringUtf8(draw_, &c, font, x, y + font->ascent,
                      reinterpret_cast<const FcChar8*>(utf8.data()), int(utf8.size()));
    FreeXftColor(c);
}

} // namespace vantor
