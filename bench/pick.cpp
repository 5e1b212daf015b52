// The latency of ObjectAtPoint on scenes of 100, 1 000 and 10 000 objects (cubes and cylinders
// in a grid), beside a whole frame of the same scene through the same memory viewer. After the
// runs a summary prints pick time over frame time.
// Run it under Xvfb; on a shared machine add --benchmark_repetitions=5 for medians.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <string>

#include "objects/GLGeomObjects.h"
#include "objects/GLObjects.h"
#include "scene/Light.h"
#include "scene/MemoryViewer.h"
#include "scene/Scene.h"
#include "TimeReporter.h"

namespace {

using namespace vantor;

constexpr int kSize = 256;  // frame width and height in pixels

// A square grid of n objects, every other one a cube or a cylinder, in front of a camera.
struct TPickScene {
    explicit TPickScene(int n) {
        scene = new TVantor(&form);
        camera = new TGLCamera(&form);
        scene->CameraRoot()->AppendChild(camera);
        auto* light = new TGLLightSource(&form);
        scene->ObjectRoot()->AppendChild(light);
        int side = 1;
        while (side * side < n) ++side;
        light->Position()->SetAsPoint(5, 1, float(side) * 2);
        camera->Position()->SetAsPoint(0.3f, 0.3f, float(side) * 1.2f);
        camera->SetDepthOfView(float(side) * 4);
        for (int i = 0; i < n; ++i) {
            TGLBaseSceneObject* object;
            if (i % 2 == 0) {
                auto* cube = new TGLCube(&form);
                cube->SetCubeWidth(0.6f);
                object = cube;
            } else {
                auto* cylinder = new TGLCylinder(&form);
                cylinder->SetTopRadius(0.3f);
                cylinder->SetBottomRadius(0.3f);
                object = cylinder;
            }
            scene->ObjectRoot()->AppendChild(object);
            object->Position()->SetAsPoint(float(i % side) - side / 2.0f, float(i / side) - side / 2.0f, 0);
            object->SetTurnAngle(float(i % 90));
        }
        viewer = new TGLMemoryViewer(&form);
        viewer->SetWidth(kSize);
        viewer->SetHeight(kSize);
        viewer->SetCamera(camera);
        viewer->Render();  // creates the context and compiles the lists
    }
    ~TPickScene() {
        delete viewer;
        form.DestroyComponents();
    }

    TComponent form{nullptr};
    TVantor* scene;
    TGLCamera* camera;
    TGLMemoryViewer* viewer;
};

void Pick(benchmark::State& state) {
    TPickScene s(int(state.range(0)));
    TVantorBuffer& buffer = *s.viewer->Buffer();
    if (!buffer.ObjectAtPoint(kSize / 2, kSize / 2)) state.SkipWithError("nothing under the pixel");
    for (auto _ : state) benchmark::DoNotOptimize(buffer.ObjectAtPoint(kSize / 2, kSize / 2));
}

void Frame(benchmark::State& state) {
    TPickScene s(int(state.range(0)));
    // Waits for the pixels inside the frame, with the context current.
    s.viewer->PostRender = [](TObject*) { glFinish(); };
    for (auto _ : state) s.viewer->Render();
}

BENCHMARK(Pick)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Frame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, true, TRasteriser::Untouched, [](const TTimeReporter& reporter) {
        reporter.PrintRatios("pick / frame", "Pick", "Frame", "objects");
    });
}
