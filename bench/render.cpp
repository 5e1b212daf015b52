// Whole frames of scenes of 1 000 and 10 000 cubes drawn through a memory viewer, beside a raw
// OpenGL loop in the same context that draws the same display lists with the same matrices and
// material calls and no engine. After the runs a summary prints engine time over raw time.
// Run it under Xvfb; on a shared machine add --benchmark_repetitions=5 for medians.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "materials/GLMaterial.h"
#include "objects/GLObjects.h"
#include "scene/Light.h"
#include "scene/MemoryViewer.h"
#include "scene/Scene.h"
#include "TimeReporter.h"

namespace {

using namespace vantor;

constexpr int kSize = 256;  // frame width and height in pixels
constexpr TVec4 kColors[4] = {
    {0.55f, 0.47f, 0.14f, 1}, {0.2f, 0.5f, 0.8f, 1}, {0.9f, 0.2f, 0.2f, 1}, {0.3f, 0.8f, 0.3f, 1}};

// A cube whose geometry is compiled into a display list once and replayed every frame (the plain
// cube emits its few vertices directly each frame).
class TListedCube : public TGLCube {
public:
    explicit TListedCube(TComponent* owner) : TGLCube(owner) { traits_.Exclude(otNoList); }
};

// A grid of n cubes in front of a camera, lit by one light, drawn by a memory viewer.
struct TCubeScene {
    explicit TCubeScene(int n) {
        scene = new TVantor(&form);
        camera = new TGLCamera(&form);
        scene->CameraRoot()->AppendChild(camera);
        auto* light = new TGLLightSource(&form);
        scene->ObjectRoot()->AppendChild(light);
        light->Position()->SetAsPoint(5, 1, 40);
        const int side = n <= 1000 ? 32 : 100;
        camera->Position()->SetAsPoint(0, 0, float(side) * 1.2f);
        camera->SetDepthOfView(float(side) * 4);
        for (int i = 0; i < n; ++i) {
            auto* cube = new TListedCube(&form);
            scene->ObjectRoot()->AppendChild(cube);
            cube->Position()->SetAsPoint(float(i % side) - side / 2.0f, float(i / side) - side / 2.0f, 0);
            cube->SetCubeWidth(0.6f);
            cube->SetCubeHeight(0.6f);
            cube->SetCubeDepth(0.6f);
            cube->SetTurnAngle(float(i % 90));
            auto* material = static_cast<TGLMaterial*>(cube->Material());
            material->FrontProperties()->Diffuse()->SetColorVector(kColors[i % 4]);
            cubes.push_back(cube);
        }
        viewer = new TGLMemoryViewer(&form);
        viewer->SetWidth(kSize);
        viewer->SetHeight(kSize);
        viewer->SetCamera(camera);
        viewer->Render();  // creates the context and compiles the lists
    }
    ~TCubeScene() {
        delete viewer;
        form.DestroyComponents();
    }
    TGLContext& Context() { return *viewer->Buffer()->RenderingContext(); }

    TComponent form{nullptr};
    TVantor* scene;
    TGLCamera* camera;
    TGLMemoryViewer* viewer;
    std::vector<TListedCube*> cubes;
};

void EngineFrames(benchmark::State& state) {
    TCubeScene s(int(state.range(0)));
    // Waits for the pixels inside the frame, with the context current, as the raw loop does.
    s.viewer->PostRender = [](TObject*) { glFinish(); };
    for (auto _ : state) s.viewer->Render();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same frame by hand: the lists the engine compiled, its last projection and view, the
// light, and per cube its local matrix and (when it changes) its diffuse colour.
void RawFrames(benchmark::State& state) {
    TCubeScene s(int(state.range(0)));
    TVantorBuffer& buffer = *s.viewer->Buffer();
    std::vector<GLuint> lists(s.cubes.size());
    std::vector<TMat4> matrices(s.cubes.size());
    std::vector<int> colors(s.cubes.size());
    s.Context().MakeCurrent();
    TRenderContextInfo rci{};
    for (size_t i = 0; i < s.cubes.size(); ++i) {
        lists[i] = glGenLists(1);
        glNewList(lists[i], GL_COMPILE);
        s.cubes[i]->EmitGeometry(rci);
        glEndList();
        matrices[i] = s.cubes[i]->LocalTransform();
        colors[i] = int(i % 4);
    }
    const TMat4 projection = buffer.ProjectionTransform();
    const TMat4 view = buffer.ViewTransform();
    const TVec4 lightPosition{5, 1, 40, 1};
    const TVec4 white{1, 1, 1, 1}, black{0, 0, 0, 1}, grey{0.2f, 0.2f, 0.2f, 1};
    const TVec4 background{0.94f, 0.94f, 0.94f, 1};
    s.Context().ReleaseCurrent();
    for (auto _ : state) {
        s.Context().MakeCurrent();
        glViewport(0, 0, kSize, kSize);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
        glClearColor(background.x, background.y, background.z, background.w);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(view.data());
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, &lightPosition.x);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, &white.x);
        glMaterialfv(GL_FRONT, GL_AMBIENT, &grey.x);
        glMaterialfv(GL_FRONT, GL_SPECULAR, &black.x);
        glMaterialfv(GL_FRONT, GL_EMISSION, &black.x);
        int current = -1;
        for (size_t i = 0; i < lists.size(); ++i) {
            glPushMatrix();
            glMultMatrixf(matrices[i].data());
            if (colors[i] != current) {
                current = colors[i];
                glMaterialfv(GL_FRONT, GL_DIFFUSE, &kColors[current].x);
            }
            glCallList(lists[i]);
            glPopMatrix();
        }
        glFinish();
        s.Context().ReleaseCurrent();
    }
    s.Context().MakeCurrent();
    for (GLuint list : lists) glDeleteLists(list, 1);
    s.Context().ReleaseCurrent();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(EngineFrames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawFrames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The software rasteriser draws on the calling thread, so that a frame's CPU time includes
    // its rasterising and other load on a shared machine matters less. Set LP_NUM_THREADS to
    // measure with rasteriser threads.
    setenv("LP_NUM_THREADS", "0", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TTimeReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("engine / raw, per frame; target <= 1.2 at 10000 cubes", "EngineFrames",
                         "RawFrames", "cubes");
    benchmark::Shutdown();
    return 0;
}
