// Scenes of many objects built, read, drawn once and freed, beside the same work in
// OpenSceneGraph:
// - build: N cubes owned by one form, each placed and appended to the scene's object root, beside
//   N transforms placed under a group, each with a geometry node over one shared set of cube
//   arrays;
// - free: freeing that form, beside releasing that group;
// - a form description of 100 000 placed cubes read, beside the same group read from its native
//   text file (.osgt) held in memory;
// - the first frame of the 100 000-object scene (context creation, compiling and drawing), in an
//   off-screen buffer of 256 x 256 (needs an X display: run under xvfb-run);
// - memory that goes back: the process's resident memory before N cubes (or transforms) are
//   built, once built, and once freed, in MB (counters before, built, freed, kept = freed -
//   before; target for Vantor: kept <= 100 at 1 000 000); for Vantor also what the block pool and
//   the kept list storage hold then (pool, lists), and the resident memory once both are trimmed
//   as the message loop does when it runs out of messages (trimmed).
// After the runs a summary prints the time per object at each N, its growth from 10 000, and
// Vantor's time over OpenSceneGraph's, in CPU time. On a shared machine run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true for medians of
// interleaved runs.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osgDB/Registry>
#include <osgViewer/Viewer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "objects/GLObjects.h"
#include "platform/BlockPool.h"
#include "platform/FormReader.h"
#include "platform/KeptStorage.h"
#include "scene/Camera.h"
#include "scene/MemoryViewer.h"
#include "scene/Scene.h"
#include "TimeReporter.h"

namespace {

using namespace vantor;

constexpr int kFrameSize = 256;
constexpr int kSide = 1000; // objects per row of the grid

TVec4 GridPoint(int i) { return {float(i % kSide), float(i / kSide), 0, 1}; }

// The process's resident memory in MB.
double ResidentMB() {
    std::ifstream statm("/proc/self/statm");
    double size = 0, pages = 0;
    statm >> size >> pages;
    return pages * double(sysconf(_SC_PAGESIZE)) / double(1 << 20);
}

// Runs build and then free once, and reports the resident memory before, between and after.
template <class Build, class Free>
void MemoryBack(benchmark::State& state, Build build, Free free) {
    for (auto _ : state) {
        const double before = ResidentMB();
        build();
        const double built = ResidentMB();
        free();
        const double freed = ResidentMB();
        state.counters["before"] = before;
        state.counters["built"] = built;
        state.counters["freed"] = freed;
        state.counters["kept"] = freed - before;
    }
}

// ---- Vantor

struct TVantorScene {
    std::unique_ptr<TComponent> form = std::make_unique<TComponent>(nullptr);
    TVantor* scene = new TVantor(form.get());

    void Build(int n) {
        TGLBaseSceneObject* root = scene->ObjectRoot();
        for (int i = 0; i < n; ++i) {
            auto* cube = new TGLCube(form.get());
            const TVec4 p = GridPoint(i);
            cube->Position()->SetAsPoint(p.x, p.y, p.z);
            root->AppendChild(cube);
        }
    }
};

void VantorBuild(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        TVantorScene s;
        s.Build(n);
        state.PauseTiming();
        s.form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void VantorFree(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TVantorScene s;
        s.Build(n);
        state.ResumeTiming();
        s.form.reset();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void VantorMemoryBack(benchmark::State& state) {
    std::unique_ptr<TVantorScene> s;
    MemoryBack(
        state,
        [&] {
            s = std::make_unique<TVantorScene>();
            s->Build(int(state.range(0)));
        },
        [&] { s.reset(); });
    state.counters["pool"] = double(TBlockPool::HeldBytes()) / double(1 << 20);
    state.counters["lists"] = double(TKeptStorage::KeptBytes()) / double(1 << 20);
    TBlockPool::Trim();
    TKeptStorage::Trim();
    state.counters["trimmed"] = ResidentMB();
}

std::string CubesForm(int n) {
    std::string text = "object Form1: TComponent\n  object Scene1: TVantor\n";
    char line[160];
    for (int i = 0; i < n; ++i) {
        const TVec4 p = GridPoint(i);
        unsigned char bytes[16];
        std::memcpy(bytes, &p, 16);
        std::snprintf(line, sizeof line, "    object Cube%d: TGLCube\n      Position.Coordinates = {", i);
        text += line;
        for (unsigned char b : bytes) {
            std::snprintf(line, sizeof line, "%02X", b);
            text += line;
        }
        text += "}\n    end\n";
    }
    return text + "  end\nend\n";
}

void VantorReadForm(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::string text = CubesForm(n);
    for (auto _ : state) {
        std::unique_ptr<TComponent> form(ReadComponent(text, nullptr));
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void VantorFirstFrame(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TVantorScene s;
        s.Build(n);
        auto* camera = new TGLCamera(s.form.get());
        s.scene->CameraRoot()->AppendChild(camera);
        camera->Position()->SetAsPoint(kSide / 2.0f, 50, 300);
        camera->SetDepthOfView(2000);
        auto* viewer = new TGLMemoryViewer(s.form.get());
        viewer->SetWidth(kFrameSize);
        viewer->SetHeight(kFrameSize);
        viewer->SetCamera(camera);
        state.ResumeTiming();
        try {
            viewer->Render();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        state.PauseTiming();
        s.form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- OpenSceneGraph

// One cube's geometry, shared by every object: 24 vertices of six quads with their normals.
struct TOsgCube {
    osg::ref_ptr<osg::Vec3Array> vertices = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> normals = new osg::Vec3Array;
    osg::ref_ptr<osg::DrawArrays> quads = new osg::DrawArrays(GL_QUADS, 0, 24);
    TOsgCube() {
        const float h = 0.5f;
        const osg::Vec3 faces[6][5] = {
            {{0, 0, 1}, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},
            {{0, 0, -1}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}},
            {{1, 0, 0}, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}},
            {{-1, 0, 0}, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}},
            {{0, 1, 0}, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}},
            {{0, -1, 0}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}};
        for (const auto& face : faces)
            for (int v = 1; v <= 4; ++v) {
                vertices->push_back(face[v]);
                normals->push_back(face[0]);
            }
    }
};

// n transforms under a group, each with its own geometry node over the shared cube arrays (a
// drawable shared by all would keep a list of 100 000 parents and make releasing quadratic).
osg::ref_ptr<osg::Group> OsgScene(int n) {
    static const TOsgCube cube;
    osg::ref_ptr<osg::Group> root = new osg::Group;
    for (int i = 0; i < n; ++i) {
        const TVec4 p = GridPoint(i);
        auto* transform = new osg::MatrixTransform(osg::Matrix::translate(p.x, p.y, p.z));
        auto* geometry = new osg::Geometry;
        geometry->setVertexArray(cube.vertices.get());
        geometry->setNormalArray(cube.normals.get(), osg::Array::BIND_PER_VERTEX);
        geometry->addPrimitiveSet(cube.quads.get());
        transform->addChild(geometry);
        root->addChild(transform);
    }
    return root;
}

void OsgBuild(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        osg::ref_ptr<osg::Group> root = OsgScene(n);
        state.PauseTiming();
        root = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void OsgFree(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        osg::ref_ptr<osg::Group> root = OsgScene(n);
        state.ResumeTiming();
        root = nullptr;
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void OsgMemoryBack(benchmark::State& state) {
    osg::ref_ptr<osg::Group> root;
    MemoryBack(state, [&] { root = OsgScene(int(state.range(0))); }, [&] { root = nullptr; });
}

void OsgReadFile(benchmark::State& state) {
    const int n = int(state.range(0));
    osgDB::ReaderWriter* rw = osgDB::Registry::instance()->getReaderWriterForExtension("osgt");
    if (rw == nullptr) {
        state.SkipWithError("no .osgt plugin");
        return;
    }
    std::string text;
    {
        std::ostringstream out;
        rw->writeNode(*OsgScene(n), out, new osgDB::Options("Ascii"));
        text = out.str();
    }
    for (auto _ : state) {
        std::istringstream in(text);
        osgDB::ReaderWriter::ReadResult result = rw->readNode(in, new osgDB::Options("Ascii"));
        osg::ref_ptr<osg::Node> node = result.getNode();
        if (!node) {
            state.SkipWithError("the .osgt text did not read back");
            return;
        }
        state.PauseTiming();
        node = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void OsgFirstFrame(benchmark::State& state) {
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto viewer = std::make_unique<osgViewer::Viewer>();
        osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
        traits->readDISPLAY();
        traits->setUndefinedScreenDetailsToDefaultScreen();
        traits->width = kFrameSize;
        traits->height = kFrameSize;
        traits->pbuffer = true;
        traits->doubleBuffer = false;
        osg::ref_ptr<osg::GraphicsContext> gc = osg::GraphicsContext::createGraphicsContext(traits.get());
        if (!gc) {
            state.SkipWithError("no off-screen OpenGL context");
            return;
        }
        osg::Camera* camera = viewer->getCamera();
        camera->setGraphicsContext(gc.get());
        camera->setViewport(0, 0, kFrameSize, kFrameSize);
        camera->setViewMatrixAsLookAt(osg::Vec3(kSide / 2.0f, 50, 300), osg::Vec3(kSide / 2.0f, 50, 0),
                                      osg::Vec3(0, 1, 0));
        camera->setProjectionMatrixAsPerspective(30, 1, 1, 2000);
        viewer->setThreadingModel(osgViewer::Viewer::SingleThreaded);
        viewer->setSceneData(OsgScene(n));
        state.ResumeTiming();
        viewer->realize();
        viewer->frame();
        gc->makeCurrent();
        glFinish();
        state.PauseTiming();
        viewer.reset();
        gc = nullptr;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// First, while the process has built nothing else yet.
BENCHMARK(VantorMemoryBack)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OsgMemoryBack)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(VantorBuild)->Apply(Sizes);
BENCHMARK(OsgBuild)->Apply(Sizes);
BENCHMARK(VantorFree)->Apply(Sizes);
BENCHMARK(OsgFree)->Apply(Sizes);
BENCHMARK(VantorReadForm)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OsgReadFile)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VantorFirstFrame)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(OsgFirstFrame)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Time per object at each N, its growth over 10 000 and the ratio to OpenSceneGraph's.
void PrintPerObject(const TTimeReporter& reporter, const char* what, const std::string& vantor,
                    const std::string& osg) {
    const std::map<std::string, double> times = reporter.Times();
    std::printf("\n%s: CPU time per object%s\n", what, reporter.HasMedians() ? " (medians)" : "");
    std::printf("  %9s %12s %12s %14s %12s\n", "objects", "Vantor ns", "OSG ns", "Vantor/OSG", "growth");
    double first = 0;
    for (int n : {10000, 100000, 1000000}) {
        std::string arg = "/";
        arg += std::to_string(n);
        const auto v = times.find(vantor + arg), o = times.find(osg + arg);
        if (v == times.end()) continue;
        // Times are in milliseconds per iteration.
        const double vn = v->second * 1e6 / n;
        const double on = o == times.end() ? 0 : o->second * 1e6 / n;
        if (first == 0) first = vn;
        std::printf("  %9d %12.1f %12.1f %14.2f %12.2f\n", n, vn, on, on > 0 ? vn / on : 0.0, vn / first);
    }
}

// The state of the machine's memory that the figures at a million objects depend on: how much of
// the process's memory the system backs with huge pages, and how fast one core writes 640 MB that
// the process already has (a streaming write, line by line).
void PrintMemoryState() {
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    long rss = 0, huge = 0;
    while (std::getline(rollup, line)) {
        std::istringstream fields(line);
        std::string key;
        long kb = 0;
        fields >> key >> kb;
        if (key == "Rss:") rss = kb;
        if (key == "AnonHugePages:") huge = kb;
    }
    constexpr std::size_t kBytes = std::size_t{640} << 20;
    std::vector<char> block(kBytes, 1);
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < kBytes; i += 64) block[i] = char(round);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, double(kBytes) / seconds / 1e9);
    }
    benchmark::DoNotOptimize(block.data());
    std::printf("\nMemory: %ld of %ld MB resident in huge pages; writing 640 MB line by line: %.1f GB/s (best of 5)\n",
                huge >> 10, rss >> 10, best);
}

} // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "0", 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // CPU time: on a shared machine the wall clock mostly measures the others.
    TTimeReporter reporter(false);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintPerObject(reporter, "Build (targets: growth <= 1.5, Vantor/OSG <= 2)", "VantorBuild", "OsgBuild");
    PrintPerObject(reporter, "Free (targets: growth <= 1.5, Vantor/OSG <= 2)", "VantorFree", "OsgFree");
    PrintMemoryState();
    reporter.PrintRatios("Reading 100 000 objects, Vantor form over OSG .osgt", "VantorReadForm", "OsgReadFile",
                         "objects");
    reporter.PrintRatios("First frame of 100 000 objects, Vantor over OSG", "VantorFirstFrame", "OsgFirstFrame",
                         "objects");
    benchmark::Shutdown();
    return 0;
}
