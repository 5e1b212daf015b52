// Feedback capture of about 10 000, 100 000 and 1 000 000 triangles (spheres under one feedback
// object), beside the same capture followed by CaptureToMesh into a mesh object's lists as the
// demo builds its merged mesh: into a new mesh object (fresh memory, as the demo does once) and
// into the same one again. After the runs a summary prints (capture + mesh) / (capture alone)
// and the time per requested triangle of each.
// Run it under Xvfb; on a shared machine add
//   --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// for medians of interleaved runs.

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "mesh/GLFeedback.h"
#include "mesh/GLVectorFileObjects.h"
#include "objects/GLGeomObjects.h"
#include "scene/Light.h"
#include "scene/MemoryViewer.h"
#include "scene/Scene.h"
#include "TimeReporter.h"

namespace {

using namespace vantor;

constexpr int kSize = 64;  // the frame is small: the capture, not the rasteriser, is measured

// Values OpenGL reports per triangle in the demo's mode: a polygon token, a count, and three
// vertices of x, y, z, colour and texture coordinates.
constexpr int kValuesPerTriangle = 2 + 3 * 11;

// Spheres in a grid under one active feedback object, drawn by a memory viewer.
struct TSphereScene {
    explicit TSphereScene(int triangles) {
        scene = new TVantor(&form);
        auto* camera = new TGLCamera(&form);
        scene->CameraRoot()->AppendChild(camera);
        camera->Position()->SetAsPoint(0, 0, 60);
        auto* light = new TGLLightSource(&form);
        scene->ObjectRoot()->AppendChild(light);
        light->Position()->SetAsPoint(5, 10, 40);
        feedback = new TGLFeedback(&form);
        scene->ObjectRoot()->AppendChild(feedback);
        viewer = new TGLMemoryViewer(&form);
        viewer->SetWidth(kSize);
        viewer->SetHeight(kSize);
        viewer->SetCamera(camera);

        // One sphere first, to learn how many triangles it gives.
        feedback->SetActive(true);
        AddSphere(0);
        viewer->Render(feedback);
        const int perSphere = Captured();
        const int spheres = (triangles + perSphere - 1) / perSphere;
        for (int i = 1; i < spheres; ++i) AddSphere(i);
        feedback->SetMaxBufferSize(std::uint32_t(4) * kValuesPerTriangle * std::uint32_t(spheres * perSphere + 16));
        viewer->Render(feedback);  // compiles the lists
        this->triangles = Captured();
    }
    ~TSphereScene() {
        delete viewer;
        form.DestroyComponents();
    }

    void AddSphere(int i) {
        auto* sphere = new TGLSphere(&form);
        feedback->AppendChild(sphere);
        sphere->SetSlices(32);
        sphere->SetStacks(16);
        sphere->SetRadius(0.4f);
        sphere->Position()->SetAsPoint(float(i % 40) - 20, float(i / 40 % 40) - 20, float(i / 1600));
    }

    int Captured() const {
        TAffineVectorList vertices;
        feedback->CaptureToMesh(&vertices, nullptr, nullptr, nullptr);
        return vertices.Count() / 3;
    }

    void Capture() {
        viewer->Render(feedback);
        if (!feedback->Buffered()) std::abort();
    }

    TComponent form{nullptr};
    TVantor* scene;
    TGLFeedback* feedback;
    TGLMemoryViewer* viewer;
    int triangles = 0;
};

void CaptureOnly(benchmark::State& state) {
    TSphereScene s(int(state.range(0)));
    for (auto _ : state) s.Capture();
    state.counters["triangles"] = s.triangles;
    state.SetItemsProcessed(state.iterations() * s.triangles);
}

// The merged mesh as the demo's object-merge page builds it, into the lists of a mesh object.
void BuildMesh(TSphereScene& s, TMeshObject& mesh) {
    auto* faces = static_cast<TFGIndexTexCoordList*>(mesh.FaceGroups().Items(0));
    s.feedback->CaptureToMesh(&mesh.Vertices(), &mesh.Normals(), &faces->TexCoords(), &faces->VertexIndices());
    benchmark::DoNotOptimize(mesh.Vertices().List());
}

std::unique_ptr<TMeshObject> NewMesh() {
    auto mesh = std::make_unique<TMeshObject>();
    mesh->SetMode(mlFaceGroups);
    TFGIndexTexCoordList::CreateInList(&mesh->FaceGroups())->SetMode(fpTriangles);
    return mesh;
}

// The capture, then a new mesh object from it (its lists are fresh memory each time).
void CaptureAndMesh(benchmark::State& state) {
    TSphereScene s(int(state.range(0)));
    for (auto _ : state) {
        s.Capture();
        auto mesh = NewMesh();
        BuildMesh(s, *mesh);
        state.PauseTiming();  // freeing the mesh is not part of building it
        mesh.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = s.triangles;
    state.SetItemsProcessed(state.iterations() * s.triangles);
}

// The capture, then the same mesh object rebuilt from it (its lists keep their storage).
void CaptureIntoMesh(benchmark::State& state) {
    TSphereScene s(int(state.range(0)));
    auto mesh = NewMesh();
    for (auto _ : state) {
        s.Capture();
        BuildMesh(s, *mesh);
    }
    state.counters["triangles"] = s.triangles;
    state.SetItemsProcessed(state.iterations() * s.triangles);
}

BENCHMARK(CaptureOnly)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CaptureAndMesh)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CaptureIntoMesh)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, true, TRasteriser::OnCallingThread, [](const TTimeReporter& reporter) {
        reporter.PrintRatios("(capture + new mesh) / capture alone; target <= 2 at every size", "CaptureAndMesh",
                             "CaptureOnly", "triangles");
        reporter.PrintRatios("(capture + mesh rebuilt in place) / capture alone", "CaptureIntoMesh", "CaptureOnly",
                             "triangles");
        std::printf("\nnanoseconds per requested triangle (real time%s)\n", reporter.HasMedians() ? "; medians" : "");
        for (const auto& [name, milliseconds] : reporter.Times(true)) {
            const std::size_t slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            const double triangles = std::stod(name.substr(slash + 1));
            std::printf("  %-24s %8.1f\n", name.c_str(), milliseconds * 1e6 / triangles);
        }
    });
}
