// The scene viewer on a real form under X: its window and context, frames on paint and on change,
// resizing, moving, re-creation, input and freeing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "context/GLX11Context.h"
#include "context/OpenGL1x.h"
#include "platform/FormReader.h"
#include "platform/gl/XInput.h"
#include "viewer/GLCadencer.h"
#include "viewer/gl/ViewerForm.h"

namespace vantor::test {
namespace {

using testing::PumpFor;
using testing::PumpUntil;
using testing::Xdo;

void SaveFrame(const TRGBAImage& image, const std::string& name) {
    std::filesystem::create_directories("frames");
    image.SavePNG("frames/" + name + ".png");
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application().Initialize();
        exceptions.clear();
        Application().OnException = [this](TObject*, const std::exception& e) {
            exceptions.push_back(e.what());
        };
        contextsBefore = ContextManager()->CreatedContextCount();
        WatchedViewer::destroyed = WatchedViewer::contextBeforeWindow = 0;
        form = std::make_unique<ViewerForm>();
        form->Show();
        ASSERT_TRUE(PumpUntil([&] { return Viewable(form->viewer->Handle()) && form->Frames() > 0; }));
        PumpFor(30);
    }
    void TearDown() override {
        Xdo("keyup shift ctrl");
        form.reset();
        PumpFor(10);
        Application().OnException = nullptr;
        EXPECT_TRUE(exceptions.empty()) << exceptions.front();
    }
    void MoveTo(TWinControl* c, int x, int y) {
        Xdo("mousemove --window " + std::to_string(c->Handle()) + " " + std::to_string(x) + " " +
            std::to_string(y));
    }

    std::unique_ptr<ViewerForm> form;
    std::vector<std::string> exceptions;
    int contextsBefore = 0;
};

TEST_F(ViewerTest, WindowCarriesTheContextOfItsOwnVisual) {
    TVantorViewer& viewer = *form->viewer;
    TVantorBuffer& buffer = *viewer.Buffer();
    ASSERT_TRUE(viewer.GLAvailable());
    ASSERT_TRUE(buffer.HasContext());
    EXPECT_EQ(viewer.OwnDeviceContext(), viewer.Handle());
    EXPECT_EQ(buffer.RenderingContext()->OutputDevice(), viewer.Handle());
    // The window's visual is the chosen config's own.
    auto* context = dynamic_cast<TGLX11Context*>(buffer.RenderingContext());
    ASSERT_NE(context, nullptr);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(XDisplay::Get(), viewer.Handle(), &a));
    TGLX11Context request;
    buffer.FillContextRequest(request);
    EXPECT_EQ(XVisualIDFromVisual(a.visual), request.ChooseWindowVisual().visualId);
    EXPECT_NE(context->FrameBufferConfigId(), 0);
    // The viewport follows the client size (alClient in its sheet).
    EXPECT_EQ(buffer.Viewport().Width, viewer.Width());
    EXPECT_EQ(buffer.Viewport().Height, viewer.Height());
    EXPECT_GT(viewer.Width(), 500);
}

TEST_F(ViewerTest, ScreenshotShowsTheLitCube) {
    TVantorViewer& viewer = *form->viewer;
    XSync(XDisplay::Get(), False);
    TRGBAImage shot = Capture(viewer.Handle());
    SaveFrame(Capture(form->Handle()), "viewer_form");
    ASSERT_EQ(shot.Width, viewer.Width());
    const int w = shot.Width, h = shot.Height;
    // The cube covers the middle; the corners show the black background.
    EXPECT_GT(CountNonBlack(shot, w / 2 - 10, h / 2 - 10, w / 2 + 10, h / 2 + 10), 390);
    EXPECT_EQ(CountNonBlack(shot, 0, 0, 20, 20), 0);
    EXPECT_EQ(CountNonBlack(shot, w - 20, h - 20, w, h), 0);
    // Lit: the faces in view have different shades.
    int darkest = 765, brightest = 0;
    for (int y = h / 2 - 80; y < h / 2 + 80; ++y)
        for (int x = w / 2 - 80; x < w / 2 + 80; ++x) {
            const uint8_t* p = shot.Pixel(x, y);
            const int sum = p[0] + p[1] + p[2];
            if (sum <= 15) continue;
            darkest = std::min(darkest, sum);
            brightest = std::max(brightest, sum);
        }
    EXPECT_GT(brightest - darkest, 100);
}

TEST_F(ViewerTest, SceneChangesRepaintOnceWithoutAnyOtherCall) {
    int before = form->Frames();
    form->cube->Position()->SetX(1.5f);
    ASSERT_TRUE(PumpUntil([&] { return form->Frames() > before; }));
    TRGBAImage moved = Capture(form->viewer->Handle());
    const int w = moved.Width, h = moved.Height;
    // The cube moved right, out of the left part of the middle.
    EXPECT_EQ(CountNonBlack(moved, w / 2 - 60, h / 2 - 5, w / 2 - 40, h / 2 + 5), 0);
    // Many changes before the next pass of the loop make one frame.
    PumpFor(30);
    before = form->Frames();
    for (int i = 0; i < 10; ++i) form->cube->SetTurnAngle(float(i * 5));
    Application().ProcessMessages();
    EXPECT_EQ(form->Frames(), before + 1);
    PumpFor(30);
    EXPECT_EQ(form->Frames(), before + 1);
}

TEST_F(ViewerTest, ResizingTheFormResizesTheViewport) {
    TVantorViewer& viewer = *form->viewer;
    const int oldWidth = viewer.Width(), oldHeight = viewer.Height();
    form->SetBounds(form->Left(), form->Top(), 500, 400);
    EXPECT_EQ(viewer.Width(), oldWidth - 140);
    EXPECT_EQ(viewer.Height(), oldHeight - 80);
    EXPECT_EQ(viewer.Buffer()->Viewport().Width, viewer.Width());
    EXPECT_EQ(viewer.Buffer()->Viewport().Height, viewer.Height());
    int before = form->Frames();
    ASSERT_TRUE(PumpUntil([&] { return form->Frames() > before; }));
    EXPECT_EQ(form->viewport[2], viewer.Width());
    EXPECT_EQ(form->viewport[3], viewer.Height());
}

TEST_F(ViewerTest, MovingTheFormHandlesTheSizeAgainOnTheNextPaint) {
    TVantorViewer& viewer = *form->viewer;
    const auto paintOnce = [&] {
        const int frames = form->Frames();
        viewer.Invalidate();
        return PumpUntil([&] { return form->Frames() > frames; });
    };
    ASSERT_TRUE(paintOnce());
    EXPECT_EQ(viewer.LastScreenOrigin(), viewer.ClientToScreen({0, 0}));
    // Painting without a move: no size handling.
    const int resizes = form->resizes;
    ASSERT_TRUE(paintOnce());
    EXPECT_EQ(form->resizes, resizes);
    // The first paint after a move handles the size again, once.
    form->SetBounds(form->Left() + 25, form->Top() + 10, form->Width(), form->Height());
    XSync(XDisplay::Get(), False);
    ASSERT_TRUE(paintOnce());
    EXPECT_EQ(viewer.LastScreenOrigin(), viewer.ClientToScreen({0, 0}));
    ASSERT_TRUE(PumpUntil([&] { return form->resizes > resizes; }));
    ASSERT_TRUE(paintOnce());
    EXPECT_EQ(form->resizes, resizes + 1);
}

TEST_F(ViewerTest, StructuralChangeRecreatesWindowAndContext) {
    TVantorViewer& viewer = *form->viewer;
    const XWindow oldWindow = viewer.Handle();
    const int contexts = ContextManager()->CreatedContextCount();
    viewer.Buffer()->SetDepthPrecision(dp16bits);
    EXPECT_NE(viewer.Handle(), oldWindow);
    EXPECT_EQ(WatchedViewer::contextBeforeWindow, 1);
    ASSERT_TRUE(viewer.Buffer()->HasContext());
    EXPECT_EQ(viewer.Buffer()->RenderingContext()->OutputDevice(), viewer.Handle());
    EXPECT_EQ(ContextManager()->CreatedContextCount(), contexts);
    GLint depthBits = 0;
    viewer.PostRender = [&](TObject*) { glGetIntegerv(GL_DEPTH_BITS, &depthBits); };
    int before = form->Frames();
    ASSERT_TRUE(PumpUntil([&] { return form->Frames() > before; }));
    EXPECT_EQ(depthBits, 16);
    EXPECT_GT(CountNonBlack(Capture(viewer.Handle()), viewer.Width() / 2 - 5, viewer.Height() / 2 - 5,
                            viewer.Width() / 2 + 5, viewer.Height() / 2 + 5),
              90);
}

TEST_F(ViewerTest, VSyncAsksOnlyWhenTheSwapControlExists) {
    // Xvfb offers no swap control: the setting is kept and frames go on undisturbed.
    ASSERT_FALSE(GLCaps.WS_EXT_swap_control);
    form->viewer->SetVSync(vsmSync);
    int before = form->Frames();
    form->viewer->Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return form->Frames() > before; }));
    EXPECT_EQ(form->viewer->VSync(), vsmSync);
    EXPECT_EQ(dynamic_cast<TGLX11Context*>(form->viewer->Buffer()->RenderingContext())->SwapInterval(), 0);
}

TEST_F(ViewerTest, FreeingTheCameraLeavesAnEmptyViewer) {
    delete form->camera;
    form->camera = nullptr;
    EXPECT_EQ(form->viewer->Camera(), nullptr);
    EXPECT_EQ(form->viewer->FieldOfView(), 0);
    int before = form->Frames();
    form->viewer->Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return form->Frames() > before; }));
    TRGBAImage shot = Capture(form->viewer->Handle());
    EXPECT_EQ(CountNonBlack(shot, 0, 0, shot.Width, shot.Height), 0);
}

TEST_F(ViewerTest, DragOnTheViewerReportsButtonsShiftAndCoordinates) {
    TVantorViewer* viewer = form->viewer;
    MoveTo(viewer, 120, 90);
    ASSERT_TRUE(PumpUntil([&] { return !form->mouse.empty() && form->crossings == "E"; }));
    EXPECT_TRUE(viewer->MouseInside());
    form->mouse.clear();
    Xdo("keydown shift mousedown 2");
    MoveTo(viewer, 160, 70);
    Xdo("mouseup 2 keyup shift");
    ASSERT_TRUE(PumpUntil([&] { return !form->mouse.empty() && form->mouse.back().kind == 'U'; }));
    const MouseRecord& down = form->mouse.front();
    EXPECT_EQ(down.kind, 'D');
    EXPECT_EQ(down.button, mbMiddle);
    EXPECT_EQ(down.shift, (TShiftState{ssShift, ssMiddle}));
    EXPECT_EQ(down.x, 120);
    EXPECT_EQ(down.y, 90);
    const MouseRecord& move = form->mouse[form->mouse.size() - 2];
    EXPECT_EQ(move.kind, 'M');
    EXPECT_EQ(move.shift, (TShiftState{ssShift, ssMiddle}));
    EXPECT_EQ(move.x, 160);
    EXPECT_EQ(move.y, 70);
    const MouseRecord& up = form->mouse.back();
    EXPECT_EQ(up.button, mbMiddle);
    EXPECT_EQ(up.shift, (TShiftState{ssShift}));
    EXPECT_EQ(form->clicks, 0);  // only the left button clicks
    Xdo("click 1");
    ASSERT_TRUE(PumpUntil([&] { return form->clicks == 1; }));

    // Wheel notches over the viewer reach the form's handler.
    Xdo("click 4 keydown ctrl click 5 keyup ctrl");
    ASSERT_TRUE(PumpUntil([&] { return form->wheel.size() == 2; }));
    EXPECT_EQ(form->wheel[0].second, 120);
    EXPECT_EQ(form->wheel[0].first, TShiftState{});
    EXPECT_EQ(form->wheel[1].second, -120);
    EXPECT_EQ(form->wheel[1].first, TShiftState{ssCtrl});

    // Keys typed over it reach the form.
    Xdo("key Escape a");
    ASSERT_TRUE(PumpUntil([&] { return form->keys.size() == 2; }));
    EXPECT_EQ(form->keys, (std::u32string{27, U'a'}));

    // Leaving for the button: mouse-leave, and the button answers.
    MoveTo(form->button, 10, 10);
    ASSERT_TRUE(PumpUntil([&] { return form->crossings == "EL"; }));
    EXPECT_FALSE(viewer->MouseInside());
    Xdo("click 1");
    ASSERT_TRUE(PumpUntil([&] { return form->buttonClicks == 1; }));
}

TEST_F(ViewerTest, ClosingTheFormFreesContextsBeforeWindows) {
    const XWindow viewerWindow = form->viewer->Handle();
    form.reset();
    EXPECT_EQ(WatchedViewer::destroyed, 1);
    EXPECT_EQ(WatchedViewer::contextBeforeWindow, 1);
    EXPECT_EQ(ContextManager()->CreatedContextCount(), contextsBefore);
    EXPECT_EQ(ActiveGLContext(), nullptr);
    EXPECT_EQ(Application().FindTarget(viewerWindow), nullptr);
    XDisplay::Sync();  // raises when a request on a dead window failed
    XWindowAttributes a;
    XErrorTrap trap;
    XGetWindowAttributes(XDisplay::Get(), viewerWindow, &a);
    EXPECT_TRUE(trap.Failed());
}

// As a window manager or `xdotool windowclose` does: the viewer drops its context with its window
// and the form goes on; then the form's own window.
TEST_F(ViewerTest, WindowsDestroyedByAnotherClientAreForgottenWithTheirContext) {
    Xdo("windowclose " + std::to_string(form->viewer->Handle()));
    ASSERT_TRUE(PumpUntil([&] { return !form->viewer->HandleAllocated(); }));
    EXPECT_FALSE(form->viewer->Buffer()->HasContext());
    EXPECT_EQ(form->viewer->OwnDeviceContext(), 0u);
    EXPECT_EQ(ContextManager()->CreatedContextCount(), contextsBefore);
    EXPECT_EQ(ActiveGLContext(), nullptr);
    const int frames = form->Frames();
    form->cube->SetTurnAngle(75);
    PumpFor(100);
    EXPECT_EQ(form->Frames(), frames);
    MoveTo(form->button, 10, 10);
    Xdo("click 1");
    ASSERT_TRUE(PumpUntil([&] { return form->buttonClicks == 1; }));

    Xdo("windowclose " + std::to_string(form->Handle()));
    ASSERT_TRUE(PumpUntil([&] { return !form->HandleAllocated(); }));
    EXPECT_FALSE(form->button->HandleAllocated());
    EXPECT_FALSE(form->Visible());
}

// A viewer freed by a step of the cadencer that drives its scene: the scene keeps changing, the
// cadencer keeps running, and nothing touches the freed viewer or its buffer.
TEST_F(ViewerTest, AViewerFreedWhileTheCadencerOfItsSceneRuns) {
    TGLCadencer cadencer(nullptr);
    cadencer.SetScene(form->scene);
    int steps = 0;
    cadencer.OnProgress = [&](TObject*, double, double) {
        form->cube->SetTurnAngle(form->cube->TurnAngle() + 5);
        if (++steps == 5) {
            delete form->viewer;
            form->viewer = nullptr;
        }
    };
    ASSERT_TRUE(PumpUntil([&] { return steps > 20; }));
    EXPECT_EQ(ContextManager()->CreatedContextCount(), contextsBefore);
}

// Controls freed by their own handlers: nothing of them is touched afterwards.
TEST_F(ViewerTest, ControlsFreedInsideTheirOwnHandlers) {
    // The handler lives in the viewer it frees: it reads nothing of its own after the delete.
    form->viewer->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) {
        delete std::exchange(form->viewer, nullptr);
    };
    MoveTo(form->viewer, 50, 50);
    Xdo("click 1");
    ASSERT_TRUE(PumpUntil([&] { return form->viewer == nullptr; }));
    form->button->OnClick = [&](TObject*) { delete form->button; };
    MoveTo(form->button, 10, 10);
    Xdo("click 1");
    ASSERT_TRUE(PumpUntil([&] { return form->sheets[0]->ControlCount() == 1; }));  // the label
    form->OnKeyPress = [&](TObject*, char32_t&) { form.reset(); };
    Xdo("key a");
    ASSERT_TRUE(PumpUntil([&] { return form == nullptr; }));
}

// As the demo reads its viewers: the context exists once the form is read, and the stored field
// of view finds no camera yet, so the camera keeps its focal length.
TEST(ViewerFormReading, ContextRightAfterReadingAndStoredFieldOfViewIgnored) {
    Application().Initialize();
    const char* text =
        "object Form1: TForm\n"
        "  Width = 800\n"
        "  Height = 600\n"
        "  object GLSceneViewer1: TVantorViewer\n"
        "    Left = 4\n"
        "    Top = 8\n"
        "    Width = 773\n"
        "    Height = 521\n"
        "    Camera = GLCamera1\n"
        "    Buffer.BackgroundColor = clBlack\n"
        "    FieldOfView = 90\n"
        "  end\n"
        "  object Vantor1: TVantor\n"
        "    object GLCamera1: TGLCamera\n"
        "      FocalLength = 50\n"
        "    end\n"
        "  end\n"
        "end\n";
    std::unique_ptr<TComponent> form(ReadComponent(text, nullptr));
    auto* viewer = dynamic_cast<TVantorViewer*>(form->FindComponent("GLSceneViewer1"));
    auto* camera = dynamic_cast<TGLCamera*>(form->FindComponent("GLCamera1"));
    ASSERT_TRUE(viewer && camera);
    EXPECT_TRUE(viewer->HandleAllocated());
    EXPECT_TRUE(viewer->Buffer()->HasContext());
    EXPECT_EQ(viewer->Buffer()->Viewport().Width, 773);
    EXPECT_EQ(viewer->Buffer()->BackgroundColor(), clBlack);
    EXPECT_EQ(viewer->Camera(), camera);
    EXPECT_EQ(camera->FocalLength(), 50);
    EXPECT_NEAR(viewer->FieldOfView(), 158.2697f, 1e-3);
    form.reset();
    PumpFor(10);
}

} // namespace
} // namespace vantor::test
