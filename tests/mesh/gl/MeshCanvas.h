#pragma once
// The canvas the mesh drawing tests draw on: a small off-screen context, current for the test,
// its viewport over all of it and cleared to opaque black, with a render pass through a state
// cache ready.
#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "context/GLState.h"
#include "scene/RenderContextInfo.h"
#include "support/GLTestSupport.h"

namespace vantor::test {

class MeshCanvas : public GLTest {
protected:
    static constexpr int kSize = 32;

    void SetUp() override {
        GLTest::SetUp();
        context_ = NewOffscreenContext(kSize, kSize);
        current_.emplace(*context_);
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        rci.States = &states;
    }
    void TearDown() override {
        current_.reset();
        context_.reset();
        GLTest::TearDown();
    }

    // The colour at pixel (x, y) of what was drawn, as RGBA bytes.
    static std::array<std::uint8_t, 4> Pixel(const std::vector<std::uint8_t>& rgba, int x, int y) {
        const std::size_t at = 4 * (static_cast<std::size_t>(y) * kSize + static_cast<std::size_t>(x));
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }

    TGLStateCache states;
    TRenderContextInfo rci{};

private:
    std::unique_ptr<TGLContext> context_;
    std::optional<TCurrent> current_;
};

} // namespace vantor::test
