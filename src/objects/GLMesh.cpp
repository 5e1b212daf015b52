/*
 * Keeps a mesh's vertices as one contiguous array of 48-byte records and draws them with a single
 * glDrawArrays call. TVertexList grows the array in fixed steps and signals each change with
 * itself as sender, which TGLMesh::SignalChange turns into an invalidated geometry. EmitGeometry
 * points OpenGL's client arrays straight into the record storage for the chosen vertex mode,
 * draws, and pops the pushed state, so those pointers are used only within that call.
 */
#include "objects/GLMesh.h"

#include <GL/gl.h>

#include <cstddef>

#include "context/GLState.h"
#include "math/Exceptions.h"
#include "platform/Properties.h"
#include "scene/RenderContextInfo.h"

namespace vantor {

// ---- Vertex list -----------------------------------------------------------------------------

TVertexList::TVertexList(TPersistent* owner) : TGLUpdateAbleObject(owner) {}

void TVertexList::AddVertex(const TVec3& position, const TVec3& normal, const TTexCoord& texCoord,
                            const TVec4& color) {
    // Growth is explicit, by kGrowth records: an empty list reserves 256 on its first add and 512
    // on its 257th. A locked list can still add while it has spare capacity; only a growth is
    // refused.
    if (records_.size() == records_.capacity()) {
        Assert(!locked_, kGLMeshUnit, "Cannot add to a locked list !");
        records_.reserve(records_.capacity() + kGrowth);
    }
    records_.push_back({texCoord, color, normal, position});
    SignalChange(this);
}

void TVertexList::Clear() {
    // clear keeps the capacity, so a locked list can refill up to its old size.
    records_.clear();
    SignalChange(this);
}

void TVertexList::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TVertexList*>(source)) {
        // Built apart and swapped in, so the old storage goes with copy and the capacity fits the
        // source's count; Locked is not copied.
        std::vector<TVertexRecord> copy;
        copy.reserve(other->records_.size());
        copy.assign(other->records_.begin(), other->records_.end());
        records_.swap(copy);
        SignalChange(this);
        return;
    }
    TGLUpdateAbleObject::Assign(source);
}

// ---- Mesh ------------------------------------------------------------------------------------

TGLMesh::TGLMesh(TComponent* owner) : TVantorObject(owner), vertex_data_(std::make_unique<TVertexList>(this)) {
    // The default mesh is one triangle through the three unit axis points, facing +Z, black and
    // opaque.
    constexpr TVec3 kNormal{0, 0, 1};
    constexpr TVec4 kColor{0, 0, 0, 1};
    for (const TVec3& p : {TVec3{1, 0, 0}, TVec3{0, 1, 0}, TVec3{0, 0, 1}})
        vertex_data_->AddVertex(p, kNormal, {0, 0}, kColor);
}

TGLMesh::~TGLMesh() = default;

void TGLMesh::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLMesh*>(source)) {
        vertex_data_->Assign(other->vertex_data_.get());
        mode_ = other->mode_;
        vertex_mode_ = other->vertex_mode_;
        InvalidateGeometry();
        return;
    }
    TVantorObject::Assign(source);
}

void TGLMesh::SignalChange(TObject* sender) {
    // Only the owned vertex list triggers invalidation; other senders just pass on to the base.
    if (sender != nullptr && sender == vertex_data_.get()) InvalidateGeometry();
    TVantorObject::SignalChange(sender);
}

void TGLMesh::EmitGeometry(TRenderContextInfo& rci) {
    const int count = vertex_data_->Count();
    // Returns before any push, so an empty list leaves the GL state untouched.
    if (count == 0) return;
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
    // The arrays point into the list: they must not outlive this draw.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    const auto* base = reinterpret_cast<const std::byte*>(vertex_data_->List());
    constexpr GLsizei kStride = sizeof(TVertexRecord);
    switch (vertex_mode_) {
    case vmV:
        // Each format's pointer starts at its first field in the record and strides over all 48
        // bytes, skipping the fields it does not use.
        glInterleavedArrays(GL_V3F, kStride, base + offsetof(TVertexRecord, Position));
        break;
    case vmVN:
        glInterleavedArrays(GL_N3F_V3F, kStride, base + offsetof(TVertexRecord, Normal));
        break;
    case vmVNC:
        glInterleavedArrays(GL_C4F_N3F_V3F, kStride, base + offsetof(TVertexRecord, Color));
        break;
    case vmVNCT:
    case vmVNT:
        // Stride 0 means the format's own packed size, which the static_assert makes the record
        // size; vmVNT shares this format and so sends colours too.
        glInterleavedArrays(GL_T2F_C4F_N3F_V3F, 0, base);
        break;
    case vmVT:
        // The records keep colour and normal between texture coordinate and position, which
        // the packed texture-and-position format cannot skip: two arrays over the records.
        glInterleavedArrays(GL_V3F, kStride, base + offsetof(TVertexRecord, Position));
        // Must follow glInterleavedArrays, which enables and disables the client arrays by its
        // format and would otherwise switch the texture coordinate array off.
        glTexCoordPointer(2, GL_FLOAT, kStride, base + offsetof(TVertexRecord, TexCoord));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        break;
    }
    if (vertex_mode_ == vmVNC || vertex_mode_ == vmVNCT) {
        // Vertex colours then drive the ambient and diffuse material; the pushed enable bit undoes
        // the enable on pop.
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        if (rci.States != nullptr) rci.States->RestoreDefaultMaterial();
    }
    static constexpr GLenum kModes[] = {GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES,
                                        GL_QUAD_STRIP,     GL_QUADS,        GL_POLYGON};
    // Indexed by mode_, so the table's order must follow TMeshMode's.
    glDrawArrays(kModes[mode_], 0, count);
    glPopClientAttrib();
    glPopAttrib();
}

// ---- Class information -----------------------------------------------------------------------

const TClassInfo& TVertexList::StaticClass() {
    static const TClassInfo info = DefineClass<TVertexList, TGLUpdateAbleObject>("TVertexList");
    return info;
}

const TClassInfo& TGLMesh::StaticClass() {
    using M = TGLMesh;
    static const TClassInfo info = DefineClass<M, TVantorObject>("TGLMesh", [](TClassBuilder<M>& b) {
        // Defaults match the field initialisers.
        b.Enumeration("Mode", &M::Mode, &M::SetMode).Default(mmTriangleStrip);
        b.Enumeration("VertexMode", &M::VertexMode, &M::SetVertexMode).Default(vmVNCT);
    });
    return info;
}

namespace {
const TClassRegistration registrations[] = {
    TClassRegistration(TGLMesh::StaticClass()),
};
} // namespace

} // namespace vantor
