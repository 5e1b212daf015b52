// A form like the demo's main window: a page control with three sheets, a label and buttons,
// driven by real X input.

#include <gtest/gtest.h>

#include "XInput.h"

#include "platform/Button.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "platform/PageControl.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

namespace vantor {
namespace {

using testing::PumpFor;
using testing::PumpUntil;
using testing::Xdo;

struct MouseRecord {
    // Moves carry no button, so the form records mbLeft for them; button is only checked on 'D'
    // and 'U' records.
    char kind;  // 'D'own, 'M'ove, 'U'p
    TMouseButton button;
    TShiftState shift;
    int x, y;
};

struct WheelRecord {
    TShiftState shift;
    int delta;
    // In screen coordinates, as the wheel test compares it with ClientToScreen.
    TPoint pos;
};

// Surface lies on the first sheet, the label and both buttons on the second, and the third sheet
// is empty; every event the tests check is recorded into the public vectors and counters below.
class DemoForm : public TForm {
public:
    DemoForm() {
        SetCaption("Form1");
        SetBounds(178, 169, 800, 600);
        Font().SetName("新細明體");
        // A negative height is taken as a pixel size: the glyph test expects PixelSize 21.
        Font().SetHeight(-21);
        // With KeyPreview the form's OnKeyPress sees typed keys even while a button or the page
        // control has focus.
        SetKeyPreview(true);
        page = new TPageControl(this);
        page->SetParent(this);
        page->SetBounds(4, 4, 785, 565);
        for (const char* caption : {"場景旋轉", "旋轉 移動物體", "物體合併"}) {
            auto* sheet = new TTabSheet(this);
            // Sheets are owned by the form but placed by SetPageControl, not SetParent.
            sheet->SetPageControl(page);
            sheet->SetCaption(caption);
            sheets.push_back(sheet);
        }
        surface = new TWinControl(this);
        surface->SetParent(sheets[0]);
        surface->SetBounds(4, 8, 773, 521);
        label = new TLabel(this);
        label->SetParent(sheets[1]);
        label->SetBounds(52, 0, 580, 21);
        label->SetCaption("左鍵旋轉物體     中間移動物體或縮放場景   ESC取消物體座標軸");
        button1 = new TButton(this);
        button1->SetParent(sheets[1]);
        button1->SetBounds(644, 28, 89, 41);
        button1->SetCaption("Zoom All");
        // Tab orders 1 and 2 leave 0 free, which a test later gives to button2 to reverse the
        // order.
        button1->SetTabOrder(1);
        button2 = new TButton(this);
        button2->SetParent(sheets[1]);
        button2->SetBounds(644, 72, 89, 45);
        button2->SetCaption("相對旋轉");
        button2->SetTabOrder(2);
        // The first sheet is active from the start, so the surface is showing for the mouse tests.
        page->SetActivePage(sheets[0]);

        surface->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            mouse.push_back({'D', b, s, x, y});
        };
        surface->OnMouseMove = [this](TObject*, TShiftState s, int x, int y) {
            mouse.push_back({'M', mbLeft, s, x, y});
        };
        surface->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            mouse.push_back({'U', b, s, x, y});
        };
        surface->OnClick = [this](TObject*) { ++clicks; };
        surface->OnDblClick = [this](TObject*) { ++double_clicks; };
        surface->OnMouseEnter = [this](TObject*) { crossings += "E"; };
        surface->OnMouseLeave = [this](TObject*) { crossings += "L"; };
        OnMouseWheel = [this](TObject*, TShiftState s, int delta, TPoint pos, bool&) {
            wheel.push_back({s, delta, pos});
        };
        OnKeyPress = [this](TObject*, char32_t& key) { keys.push_back(key); };
        button1->OnClick = [this](TObject*) { ++button1_clicks; };
        button2->OnClick = [this](TObject*) { ++button2_clicks; };
    }

    TPageControl* page;
    std::vector<TTabSheet*> sheets;
    TWinControl* surface;
    TLabel* label;
    TButton* button1;
    TButton* button2;

    std::vector<MouseRecord> mouse;
    std::vector<WheelRecord> wheel;
    std::u32string keys;
    std::string crossings;
    int clicks = 0, double_clicks = 0, button1_clicks = 0, button2_clicks = 0;
};

bool Viewable(XWindow window) {
    XWindowAttributes a;
    // IsViewable needs the window and all of its ancestors mapped, so children of a hidden sheet
    // are not viewable even if they are mapped.
    return XGetWindowAttributes(XDisplay::Get(), window, &a) && a.map_state == IsViewable;
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application().Initialize();
        form = std::make_unique<DemoForm>();
        form->Show();
        ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
        // 50 ms more after the form is viewable lets mapping, exposure and focus events be handled
        // before the test sends input.
        PumpFor(50);
    }
    void TearDown() override {
        // Releases modifiers that a failed test may have left held, so later tests don't start
        // with Ctrl or Shift down.
        Xdo("keyup ctrl shift");
        form.reset();
        PumpFor(10);
    }

    // Moves the pointer to a point of the control (client coordinates).
    void MoveTo(TWinControl* c, int x, int y) {
        // The move is relative to the control's own X window, so x and y are client coordinates of
        // that control.
        Xdo("mousemove --window " + std::to_string(c->Handle()) + " " + std::to_string(x) +
            " " + std::to_string(y));
    }
    void ClickTab(int index) {
        // TabRect is in the page control's client coordinates; the click goes to the middle of the
        // tab.
        TRect r = form->page->TabRect(index);
        MoveTo(form->page, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        Xdo("click 1");
    }

    std::unique_ptr<DemoForm> form;
};

TEST_F(ControlsTest, DragReportsButtonShiftAndCoordinates) {
    MoveTo(form->surface, 30, 40);
    // Entering the surface records at least one record; it is cleared so the press is the first
    // record.
    ASSERT_TRUE(PumpUntil([&] { return !form->mouse.empty(); }));  // the move in
    form->mouse.clear();
    // Ctrl goes down before the button, so the press already reports ssCtrl along with ssLeft.
    Xdo("keydown ctrl mousedown 1");
    ASSERT_TRUE(PumpUntil([&] { return !form->mouse.empty(); }));
    MoveTo(form->surface, 50, 61);
    Xdo("mouseup 1 keyup ctrl");
    ASSERT_TRUE(PumpUntil([&] { return form->mouse.size() >= 3 && form->mouse.back().kind == 'U'; }));

    const MouseRecord& down = form->mouse.front();
    EXPECT_EQ(down.kind, 'D');
    EXPECT_EQ(down.button, mbLeft);
    EXPECT_EQ(down.shift, (TShiftState{ssCtrl, ssLeft}));
    EXPECT_EQ(down.x, 30);
    EXPECT_EQ(down.y, 40);
    // The last record is the release, so the one before it is the last move, at 50,61.
    const MouseRecord& move = form->mouse[form->mouse.size() - 2];
    EXPECT_EQ(move.kind, 'M');
    EXPECT_EQ(move.shift, (TShiftState{ssCtrl, ssLeft}));
    EXPECT_EQ(move.x, 50);
    EXPECT_EQ(move.y, 61);
    const MouseRecord& up = form->mouse.back();
    EXPECT_EQ(up.button, mbLeft);
    // The button being released no longer counts as held, so only ssCtrl remains.
    EXPECT_EQ(up.shift, TShiftState{ssCtrl});  // the released button is no longer held
    EXPECT_EQ(up.x, 50);
    EXPECT_EQ(up.y, 61);
    EXPECT_EQ(form->clicks, 1);
}

TEST_F(ControlsTest, EachButtonHasItsOwnShiftElement) {
    struct Row {
        // The X button numbers 1, 2 and 3 are the left, middle and right buttons.
        int x_button;
        TMouseButton button;
        TShiftStateElement held;
    };
    for (Row row : {Row{1, mbLeft, ssLeft}, Row{2, mbMiddle, ssMiddle}, Row{3, mbRight, ssRight}}) {
        SCOPED_TRACE(row.x_button);
        // Each row presses at a different point, 101, 102 or 103 across.
        MoveTo(form->surface, 100 + row.x_button, 100);
        Xdo("mousedown " + std::to_string(row.x_button));
        ASSERT_TRUE(PumpUntil([&] { return !form->mouse.empty() && form->mouse.back().kind == 'D'; }));
        EXPECT_EQ(form->mouse.back().button, row.button);
        EXPECT_EQ(form->mouse.back().shift, TShiftState{row.held});
        form->mouse.clear();
        MoveTo(form->surface, 120, 110);
        ASSERT_TRUE(PumpUntil([&] { return !form->mouse.empty(); }));
        EXPECT_EQ(form->mouse.back().shift, TShiftState{row.held});
        Xdo("mouseup " + std::to_string(row.x_button));
        ASSERT_TRUE(PumpUntil([&] { return !form->mouse.empty() && form->mouse.back().kind == 'U'; }));
        EXPECT_EQ(form->mouse.back().button, row.button);
        form->mouse.clear();
        // 600 ms between rows keeps the next press from counting as a double click.
        PumpFor(600);  // no double click with the next row
    }
    // Over three rows only the left button ends in OnClick.
    EXPECT_EQ(form->clicks, 1);  // only the left button clicks
}

TEST_F(ControlsTest, DoubleClickFiresOnceAndMarksTheSecondPress) {
    MoveTo(form->surface, 200, 200);
    // Two left clicks 80 ms apart: both give OnClick, and together they give one OnDblClick.
    Xdo("click --repeat 2 --delay 80 1");
    ASSERT_TRUE(PumpUntil([&] { return form->clicks == 2; }));
    EXPECT_EQ(form->double_clicks, 1);
    std::vector<MouseRecord> downs;
    for (const auto& m : form->mouse)
        if (m.kind == 'D') downs.push_back(m);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_FALSE(downs[0].shift.Contains(ssDouble));
    EXPECT_TRUE(downs[1].shift.Contains(ssDouble));
}

TEST_F(ControlsTest, WheelNotchesReachTheFormWithDeltaAndScreenPosition) {
    MoveTo(form->surface, 300, 250);
    PumpFor(30);
    form->mouse.clear();
    // X buttons 4 and 5 are the wheel notches up and down; the third notch is made with Shift
    // held.
    Xdo("click 4 click 4 keydown shift click 5 keyup shift");
    ASSERT_TRUE(PumpUntil([&] { return form->wheel.size() == 3; }));
    // Each notch is worth 120, up positive and down negative.
    EXPECT_EQ(form->wheel[0].delta, 120);
    EXPECT_EQ(form->wheel[1].delta, 120);
    EXPECT_EQ(form->wheel[2].delta, -120);
    EXPECT_TRUE(form->wheel[0].shift.Empty());
    EXPECT_EQ(form->wheel[2].shift, TShiftState{ssShift});
    EXPECT_EQ(form->wheel[0].pos, form->surface->ClientToScreen({300, 250}));
    // A wheel notch sends no OnMouseDown to the surface.
    for (const auto& m : form->mouse) EXPECT_NE(m.kind, 'D') << "a wheel notch is no press";
}

TEST_F(ControlsTest, EnterAndLeave) {
    MoveTo(form->page, 2, 550);  // the page control's margin, outside the surface
    PumpFor(30);
    // The record starts empty with the pointer outside, so the move in gives exactly one 'E'.
    form->crossings.clear();
    MoveTo(form->surface, 10, 10);
    ASSERT_TRUE(PumpUntil([&] { return form->crossings == "E"; }));
    MoveTo(form->page, 2, 550);
    ASSERT_TRUE(PumpUntil([&] { return form->crossings == "EL"; }));
    EXPECT_FALSE(form->surface->MouseInside());
}

TEST_F(ControlsTest, TabClickAndCtrlTabSwitchPages) {
    ClickTab(1);
    ASSERT_TRUE(PumpUntil([&] { return form->page->ActivePageIndex() == 1; }));
    EXPECT_EQ(form->page->ActivePage(), form->sheets[1]);
    EXPECT_TRUE(form->label->Showing());
    EXPECT_FALSE(form->surface->Showing());
    // The label's window is viewable once its sheet is mapped, while the surface's is not, because
    // its sheet is hidden.
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->label->Handle()); }));
    EXPECT_FALSE(Viewable(form->surface->Handle()));

    Xdo("key ctrl+Tab");
    ASSERT_TRUE(PumpUntil([&] { return form->page->ActivePageIndex() == 2; }));
    Xdo("key ctrl+Tab");
    // Ctrl+Tab on the last page wraps to the first, and Ctrl+Shift+Tab on the first wraps back to
    // the last.
    ASSERT_TRUE(PumpUntil([&] { return form->page->ActivePageIndex() == 0; }));  // wraps
    Xdo("key ctrl+shift+Tab");
    ASSERT_TRUE(PumpUntil([&] { return form->page->ActivePageIndex() == 2; }));
    // Page switching keys do not reach the form's OnKeyPress.
    EXPECT_TRUE(form->keys.empty()) << "navigation keys are not typed keys";

    form->page->SetActivePageIndex(1);
    EXPECT_EQ(form->page->ActivePage(), form->sheets[1]);
    // With no active page the index is -1.
    form->page->SetActivePage(nullptr);
    EXPECT_EQ(form->page->ActivePageIndex(), -1);
}

TEST_F(ControlsTest, KeyPreviewAndButtonsByKeyboard) {
    Xdo("key Escape a");
    ASSERT_TRUE(PumpUntil([&] { return form->keys.size() == 2; }));
    // Escape reaches OnKeyPress as character 27.
    EXPECT_EQ(form->keys[0], char32_t(27));
    EXPECT_EQ(form->keys[1], U'a');

    ClickTab(1);
    ASSERT_TRUE(PumpUntil([&] { return form->page->ActivePageIndex() == 1; }));
    EXPECT_EQ(form->ActiveControl(), form->page);  // a tab click focuses the page control
    form->button2->SetTabOrder(0);  // the tab order decides, not the order of creation
    // With button2 at tab order 0 and button1 at 1, Tab from the page control reaches button2
    // first.
    Xdo("key Tab");
    ASSERT_TRUE(PumpUntil([&] { return form->button2->Focused(); }));
    Xdo("key space");
    ASSERT_TRUE(PumpUntil([&] { return form->button2_clicks == 1; }));
    // Tab moves on to button1 and Return clicks it.
    Xdo("key Tab Return");
    ASSERT_TRUE(PumpUntil([&] { return form->button1_clicks == 1; }));
    EXPECT_EQ(form->button2_clicks, 1);
    // Space and Return reach the preview as ' ' and '\r', but Tab does not.
    EXPECT_EQ(form->keys, (std::u32string{27, U'a', U' ', U'\r'}));  // the form previews them

    // A mouse click on a button, and a press that leaves it before release is no click.
    MoveTo(form->button1, 40, 20);
    Xdo("click 1");
    ASSERT_TRUE(PumpUntil([&] { return form->button1_clicks == 2; }));
    EXPECT_TRUE(form->button1->Focused());
    Xdo("mousedown 1");
    ASSERT_TRUE(PumpUntil([&] { return form->button1->Down(); }));
    // The release happens over the label, so Down must drop without a click.
    MoveTo(form->label, 5, 5);
    Xdo("mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return !form->button1->Down(); }));
    PumpFor(50);
    EXPECT_EQ(form->button1_clicks, 2);
}

// --- The Chinese captions are drawn as glyphs --------------------------------------------

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Pixels are kept row by row, width entries per row.
    uint32_t At(int x, int y) const { return pixels[size_t(y * width + x)]; }
};

Image Grab(Drawable drawable, int x, int y, int width, int height) {
    Display* d = XDisplay::Get();
    XImage* image = XGetImage(d, drawable, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    Image result;
    // A failed XGetImage gives an empty image, which the callers check for or which matches
    // nothing.
    if (!image) return result;
    result.width = width;
    result.height = height;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) result.pixels.push_back(uint32_t(XGetPixel(image, i, j)) & 0xFFFFFF);
    XDestroyImage(image);
    return result;
}

// The text drawn by Xft alone, black on the button face, on an off-screen pixmap.
Image RenderReference(XftFont* font, const std::string& text, int& width, int& height) {
    Display* d = XDisplay::Get();
    int screen = XDisplay::Screen();
    XGlyphInfo extents;
    XftTextExtentsUtf8(d, font, reinterpret_cast<const FcChar8*>(text.data()), int(text.size()), &extents);
    // xOff is the advance of the whole text, and ascent plus descent is the height of one line of
    // the font.
    width = extents.xOff;
    height = font->ascent + font->descent;
    Pixmap pixmap = XCreatePixmap(d, XDisplay::Root(), unsigned(width), unsigned(height),
                                  unsigned(DefaultDepth(d, screen)));
    XftDraw* draw = XftDrawCreate(d, pixmap, DefaultVisual(d, screen), DefaultColormap(d, screen));
    XftColor face, ink;
    XRenderColor face_value{0xF0F0, 0xF0F0, 0xF0F0, 0xFFFF}, ink_value{0, 0, 0, 0xFFFF};
    XftColorAllocValue(d, DefaultVisual(d, screen), DefaultColormap(d, screen), &face_value, &face);
    XftColorAllocValue(d, DefaultVisual(d, screen), DefaultColormap(d, screen), &ink_value, &ink);
    XftDrawRect(draw, &face, 0, 0, unsigned(width), unsigned(height));
    // The baseline sits at ascent, so the glyphs land where a line of this font puts them.
    XftDrawStringUtf8(draw, &ink, font, 0, font->ascent, reinterpret_cast<const FcChar8*>(text.data()),
                      int(text.size()));
    XftDrawDestroy(draw);
    // The pixels are read before the pixmap is freed.
    Image image = Grab(pixmap, 0, 0, width, height);
    XFreePixmap(d, pixmap);
    return image;
}

// Whether the reference appears somewhere in the area, pixel for pixel.
bool Contains(const Image& area, const Image& reference) {
    // Tries every offset at which the reference fits; a reference larger than the area never
    // matches, and one with no width or no height matches at the first offset.
    for (int y = 0; y + reference.height <= area.height; ++y)
        for (int x = 0; x + reference.width <= area.width; ++x) {
            bool same = true;
            for (int j = 0; same && j < reference.height; ++j)
                for (int i = 0; same && i < reference.width; ++i)
                    same = area.At(x + i, y + j) == reference.At(i, j);
            if (same) return true;
        }
    return false;
}

TEST_F(ControlsTest, ChineseCaptionsShowAsGlyphs) {
    const TFont& font = form->page->EffectiveFont();
    XftFont* xft = font.Handle();
    // The height of -21 given to the form reaches the page control as a pixel size of 21.
    EXPECT_EQ(font.PixelSize(), 21);
    // Every character of every caption has a glyph in the font the controls draw with.
    for (const char* text : {"場景旋轉", "旋轉 移動物體", "物體合併", "相對旋轉",
                             "左鍵旋轉物體     中間移動物體或縮放場景   ESC取消物體座標軸"}) {
        std::u32string chars;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
            FcChar32 c;
            // FcUtf8ToUcs4 returns the number of bytes it read; a value of zero or less means bad
            // UTF-8 and would otherwise stop p from moving.
            int n = FcUtf8ToUcs4(p, &c, 4);
            ASSERT_GT(n, 0);
            p += n;
            EXPECT_TRUE(XftCharExists(XDisplay::Get(), xft, c)) << text;
        }
    }

    ClickTab(1);
    ASSERT_TRUE(PumpUntil([&] { return form->page->ActivePageIndex() == 1; }));
    PumpFor(100);
    // XSync makes sure all drawing requests have reached the server before its pixels are read.
    XSync(XDisplay::Get(), False);
    Image window = Grab(form->Handle(), 0, 0, form->Width(), form->Height());
    ASSERT_FALSE(window.pixels.empty());

    // Each tab caption is on screen exactly as Xft draws it.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TRect tab = form->page->TabRect(i);
        // The area starts 2 pixels left of the tab and is 4 pixels wider and taller, so the
        // caption is found even if it is drawn a little off the tab's rectangle.
        int left = form->page->Left() + tab.Left - 2, top = form->page->Top();
        Image area = Grab(form->Handle(), left, top, tab.Width() + 4, tab.Height() + 4);
        int w, h;
        Image reference = RenderReference(xft, form->sheets[size_t(i)]->Caption(), w, h);
        EXPECT_TRUE(Contains(area, reference));
    }

    // A Latin font without these characters would draw something else (boxes): the screen
    // does not match it.
    Display* d = XDisplay::Get();
    // A Latin font at the same pixel size, used to draw what a font without these characters would
    // show.
    XftFont* latin = XftFontOpen(d, XDisplay::Screen(), XFT_FAMILY, XftTypeString, "DejaVu Sans",
                                 XFT_PIXEL_SIZE, XftTypeDouble, 21.0, nullptr);
    ASSERT_NE(latin, nullptr);
    // The check only means something when the Latin font really lacks the character; otherwise it
    // is skipped.
    if (!XftCharExists(d, latin, 0x5834)) {  // 場
        TRect tab = form->page->TabRect(0);
        Image area = Grab(form->Handle(), form->page->Left() + tab.Left - 2, form->page->Top(),
                          tab.Width() + 4, tab.Height() + 4);
        int w, h;
        Image boxes = RenderReference(latin, "場景旋轉", w, h);
        EXPECT_FALSE(Contains(area, boxes));
    }
    XftFontClose(d, latin);
}

// Laying out a page control needs the height of its tabs, so its font; a page control that has
// no page to place yet (while a form is being read, say) opens no font.
TEST(PageControlLayout, OpensItsFontOnlyToPlaceAPage) {
    TPageControl page(nullptr);
    page.Font().SetName("新細明體");
    page.Font().SetHeight(-21);
    page.SetBounds(4, 4, 785, 565);
    // Setting the font and the bounds alone does not open the font.
    EXPECT_FALSE(page.Font().HandleAllocated());

    TTabSheet sheet(nullptr);
    sheet.SetPageControl(&page);
    // Adding the first sheet makes the page control lay it out, which needs the tab height and so
    // opens the font; the sheet then starts below one line of it.
    EXPECT_TRUE(page.Font().HandleAllocated());
    EXPECT_GT(sheet.Top(), page.Font().LineHeight());  // placed below the tabs
}

} // namespace
} // namespace vantor
