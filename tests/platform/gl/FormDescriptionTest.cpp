// The main window's layout read from a form description: controls created by class name, their
// properties, the active page reference and handlers bound by name; written back unchanged.

#include <gtest/gtest.h>

#include "XInput.h"

#include "platform/Button.h"
#include "platform/Form.h"
#include "platform/FormReader.h"
#include "platform/FormWriter.h"
#include "platform/Label.h"
#include "platform/PageControl.h"
#include "platform/Properties.h"

#include <X11/Xlib.h>

namespace vantor {
namespace {

using testing::PumpFor;
using testing::PumpUntil;
using testing::Xdo;

// As the form writer writes it, so that the text itself is the round-trip check.
const char* const kLayout = R"(object Form1: TLayoutForm
  Left = 178
  Top = 169
  Width = 800
  Height = 600
  ParentColor = False
  ParentFont = False
  Font.Charset = ANSI_CHARSET
  Font.Height = -21
  Font.Name = '新細明體'
  Caption = 'Form1'
  KeyPreview = True
  OnKeyPress = FormKeyPress
  OnMouseWheel = FormMouseWheel
  object Page1: TPageControl
    Left = 4
    Top = 4
    Width = 785
    Height = 565
    TabOrder = 0
    ActivePage = TabSheet1
    object TabSheet1: TTabSheet
      Caption = '場景旋轉'
    end
    object TabSheet2: TTabSheet
      Caption = '旋轉 移動物體'
      ImageIndex = 1
      object Label1: TLabel
        Left = 52
        Width = 580
        Height = 21
        TabOrder = 0
        AutoSize = False
        Caption = '左鍵旋轉物體     中間移動物體或縮放場景   ESC取消物體座標軸'
      end
      object Button1: TButton
        Left = 644
        Top = 28
        Width = 89
        Height = 41
        TabOrder = 1
        OnClick = Button1Click
        Caption = 'Zoom All'
      end
    end
    object TabSheet3: TTabSheet
      Caption = '物體合併'
      ImageIndex = 2
    end
  end
end
)";

// Builds itself from kLayout in the constructor, so every test starts from the controls that text
// describes. The three handlers only record what reached them, which lets the tests check input
// without any visible reaction.
class TLayoutForm : public TForm {
public:
    // The StaticClass this declares is defined below and carries the method table that binding
    // handlers by name relies on.
    VANTOR_CLASS(TLayoutForm)

    TLayoutForm() { ReadRootComponent(this, kLayout); }

    // Appends each character as delivered, so the test can compare the exact sequence; Escape
    // alone gives the single character 27.
    void FormKeyPress(TObject*, char32_t& key) { keys.push_back(key); }
    // Sums the deltas of all wheel events; one step down is expected to add -120.
    void FormMouseWheel(TObject*, TShiftState, int wheelDelta, TPoint, bool&) { wheel += wheelDelta; }
    void Button1Click(TObject*) { ++zooms; }

    std::u32string keys;
    int wheel = 0;
    int zooms = 0;
};

// Each method is registered under the name the layout uses in its OnKeyPress, OnMouseWheel and
// OnClick lines. If a name here and the name in the layout differ, that handler cannot be bound
// while the layout is read.
const TClassInfo& TLayoutForm::StaticClass() {
    static const TClassInfo info = DefineClass<TLayoutForm, TForm>("TLayoutForm", [](TClassBuilder<TLayoutForm>& b) {
        b.Method("FormKeyPress", &TLayoutForm::FormKeyPress);
        b.Method("FormMouseWheel", &TLayoutForm::FormMouseWheel);
        b.Method("Button1Click", &TLayoutForm::Button1Click);
    });
    return info;
}

// Looks the name up among the components root owns and downcasts the result. A missing or
// differently typed component fails non-fatally with the name and returns null, which is why
// callers assert before using the pointers.
template <class T>
T* Find(TComponent* root, const char* name) {
    auto* c = dynamic_cast<T*>(root->FindComponent(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TEST(FormDescription, ReadsTheLayoutAndWritesItBack) {
    TLayoutForm form;
    auto* page = Find<TPageControl>(&form, "Page1");
    auto* label = Find<TLabel>(&form, "Label1");
    auto* button = Find<TButton>(&form, "Button1");
    ASSERT_TRUE(page && label && button);
    EXPECT_EQ(form.Caption(), "Form1");
    EXPECT_EQ(form.Font().Name(), "新細明體");
    EXPECT_EQ(form.Font().Height(), -21);
    EXPECT_TRUE(form.KeyPreview());
    ASSERT_EQ(page->PageCount(), 3);
    EXPECT_EQ(page->Parent(), &form);
    // ActivePage = TabSheet1 is a reference by name that must resolve to the first sheet; that
    // sheet is the only one shown.
    EXPECT_EQ(page->ActivePage(), page->Pages(0));
    EXPECT_EQ(page->Pages(1)->Caption(), "旋轉 移動物體");
    EXPECT_EQ(page->Pages(2)->ImageIndex(), 2);
    EXPECT_EQ(label->Parent(), page->Pages(1));
    EXPECT_EQ(label->Width(), 580);
    EXPECT_EQ(button->TabOrder(), 1);
    // Button1 sets no font, so it must share the form's own Font object, not an equal copy.
    EXPECT_EQ(&button->EffectiveFont(), &form.Font());
    EXPECT_FALSE(page->Pages(1)->Visible());

    // Reading and then writing must reproduce kLayout byte for byte. Any change in property order,
    // in which defaults are left out, or in the quoting of the non-ASCII captions shows up here.
    EXPECT_EQ(WriteComponent(&form), kLayout);

    // This runs after the write check because turning AutoSize on changes Width and Height. The
    // label is sized to its caption's text width and to one line height in the font it inherits.
    label->SetAutoSize(true);
    EXPECT_EQ(label->Width(), label->EffectiveFont().TextWidth(label->Caption()));
    EXPECT_EQ(label->Height(), label->EffectiveFont().LineHeight());
}

TEST(FormDescription, HandlersBoundByNameReceiveRealInput) {
    TLayoutForm form;
    form.Show();
    // The test waits until the server reports the form viewable before it sends any input.
    ASSERT_TRUE(PumpUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(XDisplay::Get(), form.Handle(), &a) && a.map_state == IsViewable;
    }));
    PumpFor(30);
    Xdo("key Escape");
    ASSERT_TRUE(PumpUntil([&] { return !form.keys.empty(); }));
    EXPECT_EQ(form.keys, std::u32string(1, char32_t(27)));

    auto* page = Find<TPageControl>(&form, "Page1");
    // Only the active sheet is shown, so making TabSheet2 active is what maps Button1's window.
    // The test waits for that before moving the pointer there.
    page->SetActivePageIndex(1);
    auto* button = Find<TButton>(&form, "Button1");
    ASSERT_TRUE(PumpUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(XDisplay::Get(), button->Handle(), &a) && a.map_state == IsViewable;
    }));
    // Point (20, 20) lies inside the 89 by 41 button. Button 1 is a left click that reaches
    // Button1Click, and button 5 is one wheel step down that reaches FormMouseWheel.
    Xdo("mousemove --window " + std::to_string(button->Handle()) + " 20 20 click 1 click 5");
    ASSERT_TRUE(PumpUntil([&] { return form.zooms == 1 && form.wheel == -120; }));
}

} // namespace
} // namespace vantor
