// Uploading a 1024 x 1024 picture through a texture (the picture converted to RGBA, parameters
// sent, the image uploaded, with or without mipmaps) beside raw glTexImage2D, or gluBuild2DMipmaps
// for mipmaps, of the same pixels already in RGBA in the same context. The engine converts the
// picture on every upload and lets the driver build mipmaps when it can; RawDriverMipmaps is raw
// glTexImage2D with that same driver generation. After the runs a summary prints engine time over
// raw time. Run it under Xvfb; on a shared machine add --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true for medians.

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <vector>

#include "materials/GLTexture.h"
#include "scene/MemoryViewer.h"
#include "scene/Scene.h"
#include "TimeReporter.h"

namespace {

using namespace vantor;

constexpr int kSide = 1024;

// A context to upload in: a memory viewer of an empty scene, drawn once.
struct TUploadContext {
    TUploadContext() {
        auto* scene = new TVantor(&form);
        auto* camera = new TGLCamera(&form);
        scene->CameraRoot()->AppendChild(camera);
        viewer = new TGLMemoryViewer(&form);
        viewer->SetWidth(16);
        viewer->SetHeight(16);
        viewer->SetCamera(camera);
        viewer->Render();
        for (int y = 0; y < kSide; ++y) {
            std::uint8_t* row = picture.ScanLine(y);
            for (int x = 0; x < kSide; ++x) {
                row[3 * x] = std::uint8_t(x ^ y), row[3 * x + 1] = std::uint8_t(x), row[3 * x + 2] = std::uint8_t(y);
                rgba.insert(rgba.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255});
            }
        }
    }
    ~TUploadContext() {
        delete viewer;
        form.DestroyComponents();
    }
    TGLContext& Context() { return *viewer->Buffer()->RenderingContext(); }

    TComponent form{nullptr};
    TGLMemoryViewer* viewer;
    TBitmap picture{kSide, kSide, pf24bit};
    std::vector<std::uint8_t> rgba;
};

TUploadContext& Shared() {
    static TUploadContext context;
    return context;
}

TGLMinFilter FilterOf(const benchmark::State& state) {
    return state.range(0) != 0 ? miLinearMipmapLinear : miLinear;
}

void EngineUpload(benchmark::State& state) {
    TUploadContext& c = Shared();
    c.Context().MakeCurrent();
    {
        TGLTexture texture(nullptr);
        texture.Image()->Assign(&c.picture);
        texture.SetMinFilter(FilterOf(state));
        for (auto _ : state) {
            texture.NotifyImageChange();
            benchmark::DoNotOptimize(texture.PreparedName());
            glFinish();
        }
        texture.ReleaseTextureName();
    }
    c.Context().ReleaseCurrent();
}

// A texture object of its own, the min filter, then upload(pixels) and glFinish per iteration.
template <class F>
void RawLoop(benchmark::State& state, F upload) {
    TUploadContext& c = Shared();
    c.Context().MakeCurrent();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    for (auto _ : state) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(GLMinFilter(FilterOf(state))));
        upload(c.rgba.data());
        glFinish();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    c.Context().ReleaseCurrent();
}

void RawUpload(benchmark::State& state) {
    const bool mipmaps = state.range(0) != 0;
    RawLoop(state, [mipmaps](const std::uint8_t* pixels) {
        if (mipmaps)
            gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    });
}

// glTexImage2D with GL_GENERATE_MIPMAP set: the driver builds the chain.
void RawDriverMipmaps(benchmark::State& state) {
    RawLoop(state, [](const std::uint8_t* pixels) {
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    });
}

BENCHMARK(EngineUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RawDriverMipmaps)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, true, TRasteriser::OnCallingThread, [](const TTimeReporter& reporter) {
        reporter.PrintRatios("engine / raw, per 1024 x 1024 upload; target <= 1.2", "EngineUpload", "RawUpload",
                             "mipmaps");
        reporter.PrintRatios("engine / raw with the driver's mipmap generation", "EngineUpload", "RawDriverMipmaps",
                             "mipmaps");
    });
}
