#pragma once
// A primitive drawn from a vertex array the program fills itself: records of texture coordinate,
// colour, normal and position, sent as one OpenGL primitive.

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/GLMisc.h"
#include "scene/SceneObject.h"

namespace vantor {

inline constexpr const char* kGLMeshUnit = "GLMesh";

// One vertex as OpenGL's interleaved T2F_C4F_N3F_V3F format lays it out.
struct TVertexRecord {
    TTexCoord TexCoord;
    TVec4 Color;
    TVec3 Normal;
    TVec3 Position;
};
static_assert(sizeof(TVertexRecord) == 48);

// A growable block of vertex records; every change tells the owner.
class TVertexList : public TGLUpdateAbleObject {
public:
    VANTOR_CLASS(TVertexList)

    static constexpr int kGrowth = 256;

    explicit TVertexList(TPersistent* owner);

    int Count() const { return static_cast<int>(records_.size()); }
    int Capacity() const { return static_cast<int>(records_.capacity()); }
    const TVertexRecord* List() const { return records_.data(); }
    const TVertexRecord& Items(int index) const { return records_[static_cast<std::size_t>(index)]; }
    // Grows by kGrowth records when full; refused while locked.
    void AddVertex(const TVec3& position, const TVec3& normal, const TTexCoord& texCoord, const TVec4& color);
    void Clear();
    // Kept for drivers that map vertex memory; a locked list cannot grow.
    bool Locked() const { return locked_; }
    void SetLocked(bool value) { locked_ = value; }

    // From another vertex list: its records exactly, capacity = count.
    void Assign(const TPersistent* source) override;

private:
    std::vector<TVertexRecord> records_;
    bool locked_ = false;
};

class TGLMesh : public TVantorObject {
public:
    VANTOR_CLASS(TGLMesh)

    explicit TGLMesh(TComponent* owner);
    ~TGLMesh() override;

    TMeshMode Mode() const { return mode_; }
    void SetMode(TMeshMode value) { StoreAndInvalidate(mode_, value); }
    TVertexMode VertexMode() const { return vertex_mode_; }
    void SetVertexMode(TVertexMode value) { StoreAndInvalidate(vertex_mode_, value); }
    TVertexList& VertexData() const { return *vertex_data_; }

    // From another mesh: the records, Mode and VertexMode only.
    void Assign(const TPersistent* source) override;
    // A change of the vertex data invalidates the geometry.
    void SignalChange(TObject* sender) override;
    void EmitGeometry(TRenderContextInfo& rci) override;

private:
    TMeshMode mode_ = mmTriangleStrip;
    TVertexMode vertex_mode_ = vmVNCT;
    std::unique_ptr<TVertexList> vertex_data_;
};

} // namespace vantor
