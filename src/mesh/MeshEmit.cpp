// Drawing of mesh objects and face groups through OpenGL.

#include <GL/gl.h>
#include <GL/glext.h>

#include "context/GLState.h"
#include "context/OpenGL1x.h"
#include "context/XOpenGL.h"
#include "materials/GLMaterialLibrary.h"
#include "mesh/GLVectorFileObjects.h"
#include "scene/ScopedValue.h"

namespace vantor {

namespace {

// True only when the ARB_multitexture capability is reported and the client-active-texture entry
// point is loaded; the lightmap and per-unit array bindings and the lightmap unit all depend on
// both.
bool Multitexturing() { return GLCaps.ARB_multitexture && GLEntry.glClientActiveTextureARB != nullptr; }

// fpFlatTriangles is drawn as plain GL_TRIANGLES, and fpQuads maps to GL_QUADS even though the
// per-vertex index group rejects it.
GLenum Primitive(TFacePrimitive mode) {
    switch (mode) {
    case fpTriangles:
    case fpFlatTriangles: return GL_TRIANGLES;
    case fpTriangleStrip: return GL_TRIANGLE_STRIP;
    case fpTriangleFan: return GL_TRIANGLE_FAN;
    case fpQuads: return GL_QUADS;
    case fpPoints: return GL_POINTS;
    case fpLines: return GL_LINES;
    }
    // Reached only for a value outside the seven enumerators.
    RaiseAssertion(kVectorFileObjectsUnit);
}

// The routing of the dispatch as one number: its mode, and its units when it routes to a list.
int MappingOf(const TTexCoordDispatch& d) {
    // The unit bits are gathered only for mtcmArbitrary; for example, a unit list of GL_TEXTURE0
    // and GL_TEXTURE2 gives units = 0b101 = 5. The & 15 keeps every shift below 16.
    int units = 0;
    if (d.RouteMode() == mtcmArbitrary)
        for (GLenum unit : d.UnitList()) units |= 1 << ((unit - GL_TEXTURE0) & 15);
    // Shift binds tighter than |, so the result is mode | (units << 8); for the example above that
    // is the mode value plus 1280.
    return static_cast<int>(d.RouteMode()) | units << 8;
}

// The process-wide pass counter of the grouped-by-material drawing; it only grows.
std::uint32_t passCounter = 1;

} // namespace

// A full binding happens when forced or when nothing is bound yet in this Emit, because Emit
// clears arrays_bound_. After that, a call only re-points the texture coordinates, and only when
// the routing of TexCoordDispatch has changed, for example after a material applied between face
// groups.
void TMeshObject::BindArrays(TRenderContextInfo& rci, bool forced) {
    if (forced || !arrays_bound_) {
        if (Vertices().Count() > 0) {
            glVertexPointer(3, GL_FLOAT, 0, Vertices().List());
            glEnableClientState(GL_VERTEX_ARRAY);
        } else {
            glDisableClientState(GL_VERTEX_ARRAY);
        }
        // With materials skipped, only positions are fed; normals, colors and texture coordinates
        // are switched off.
        if (rci.SkipMaterials) {
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_COLOR_ARRAY);
            TexCoordDispatch.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            if (Normals().Count() > 0) {
                glNormalPointer(GL_FLOAT, 0, Normals().List());
                glEnableClientState(GL_NORMAL_ARRAY);
            } else {
                glDisableClientState(GL_NORMAL_ARRAY);
            }
            if (Colors().Count() > 0) {
                glColorPointer(4, GL_FLOAT, 0, Colors().List());
                glEnableClientState(GL_COLOR_ARRAY);
            } else {
                glDisableClientState(GL_COLOR_ARRAY);
            }
            if (TexCoords().Count() > 0) {
                // The stride of sizeof(TVec3) makes the pointer read the first two floats of each
                // three-component entry.
                TexCoordDispatch.glTexCoordPointer(2, GL_FLOAT, sizeof(TVec3), TexCoords().List());
                TexCoordDispatch.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            } else {
                TexCoordDispatch.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            // These bindings run after the dispatch pointer is set. So a non-empty unit list at
            // index 1 takes unit 1 over from the lightmap coordinates, because the later pointer
            // call wins.
            if (Multitexturing()) {
                if (LightmapCoords().Count() > 0) {
                    GLEntry.glClientActiveTextureARB(GL_TEXTURE1);
                    glTexCoordPointer(2, GL_FLOAT, sizeof(TTexCoord), LightmapCoords().List());
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                }
                for (std::size_t i = 0; i < unit_tex_coords_.size(); ++i) {
                    if (unit_tex_coords_[i]->Count() == 0) continue;
                    GLEntry.glClientActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(i));
                    glTexCoordPointer(4, GL_FLOAT, sizeof(TVec4), unit_tex_coords_[i]->List());
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                }
                // This restores client unit 0 so that later client-state calls target the base
                // unit.
                GLEntry.glClientActiveTextureARB(GL_TEXTURE0);
            }
        }
        // Arrays are locked only with compiled-vertex-array support, no lightmap coordinates and
        // at least one vertex. The lock covers vertices 0 to Count-1, and UnbindArrays releases
        // it.
        arrays_locked_ = GLCaps.EXT_compiled_vertex_array && GLEntry.glLockArraysEXT != nullptr &&
                         LightmapCoords().Count() == 0 && Vertices().Count() > 0;
        if (arrays_locked_) GLEntry.glLockArraysEXT(0, Vertices().Count());
        // Clearing the last lightmap index makes the first ApplyLightmap after a binding set its
        // texture again.
        last_lightmap_index_ = -1;
        arrays_bound_ = true;
        lightmap_unit_on_ = false;
        // The routing is recorded outside picking so that the branch below can notice a change.
        if (rci.Pass != rpPick) last_tex_mapping_ = MappingOf(TexCoordDispatch);
    } else if (!rci.SkipMaterials && rci.Pass != rpPick && TexCoords().Count() > 0) {
        const int mapping = MappingOf(TexCoordDispatch);
        if (mapping != last_tex_mapping_) {
            TexCoordDispatch.glTexCoordPointer(2, GL_FLOAT, sizeof(TVec3), TexCoords().List());
            TexCoordDispatch.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            last_tex_mapping_ = mapping;
        }
    }
}

// Switches off only the client states whose lists are non-empty, matching what BindArrays enabled;
// with SkipMaterials only the vertex state is touched.
void TMeshObject::UnbindArrays(TRenderContextInfo& rci) {
    if (!arrays_bound_) return;
    // The lightmap unit is turned off before the arrays are released.
    DisableLightmapUnit();
    if (arrays_locked_) GLEntry.glUnlockArraysEXT();
    arrays_locked_ = false;
    if (Vertices().Count() > 0) glDisableClientState(GL_VERTEX_ARRAY);
    if (!rci.SkipMaterials) {
        if (Normals().Count() > 0) glDisableClientState(GL_NORMAL_ARRAY);
        if (Colors().Count() > 0) glDisableClientState(GL_COLOR_ARRAY);
        if (TexCoords().Count() > 0) TexCoordDispatch.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (Multitexturing()) {
            if (LightmapCoords().Count() > 0) {
                GLEntry.glClientActiveTextureARB(GL_TEXTURE1);
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            for (std::size_t i = 0; i < unit_tex_coords_.size(); ++i) {
                if (unit_tex_coords_[i]->Count() == 0) continue;
                GLEntry.glClientActiveTextureARB(GL_TEXTURE0 + static_cast<GLenum>(i));
                glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            }
            GLEntry.glClientActiveTextureARB(GL_TEXTURE0);
        }
    }
    arrays_bound_ = false;
}

// Requires bound arrays. It enables 2D texturing on unit 1 and then returns to unit 0 so that
// later texture state goes to the base unit; it does nothing when the unit is already on or the
// entry point is missing.
void TMeshObject::EnableLightmapUnit() {
    Assert(arrays_bound_, kVectorFileObjectsUnit);
    if (lightmap_unit_on_ || GLEntry.glActiveTextureARB == nullptr) return;
    GLEntry.glActiveTextureARB(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    GLEntry.glActiveTextureARB(GL_TEXTURE0);
    lightmap_unit_on_ = true;
}

// Clears the flag only when it actually disables the unit.
void TMeshObject::DisableLightmapUnit() {
    if (!Multitexturing() || !lightmap_unit_on_ || GLEntry.glActiveTextureARB == nullptr) return;
    GLEntry.glActiveTextureARB(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    GLEntry.glActiveTextureARB(GL_TEXTURE0);
    lightmap_unit_on_ = false;
}

// Each attribute is sent only when its list has exactly as many entries as there are vertices; for
// example, 6 vertices with 5 normals send no normals at all. Unit lists are instead checked per
// vertex by Count() > i.
void TMeshObject::EmitImmediate(int primitive) {
    const int n = Vertices().Count();
    const bool normals = Normals().Count() == n;
    const bool colors = Colors().Count() == n;
    const bool tex = TexCoords().Count() == n;
    const bool multi = GLEntry.glMultiTexCoord4fvARB != nullptr && GLCaps.ARB_multitexture;
    glBegin(static_cast<GLenum>(primitive));
    for (int i = 0; i < n; ++i) {
        if (normals) glNormal3fv(&Normals()[i].x);
        if (colors) glColor4fv(&Colors()[i].x);
        if (!unit_tex_coords_.empty()) {
            const TVectorList& unit0 = *unit_tex_coords_[0];
            // For this vertex, the four-component unit 0 coordinate replaces the two-component
            // TexCoords entry when multitexturing allows it; otherwise the two-component entry is
            // used.
            if (unit0.Count() > i && multi)
                GLEntry.glMultiTexCoord4fvARB(GL_TEXTURE0, &unit0[i].x);
            else if (tex)
                TexCoordDispatch.glTexCoord2fv(&TexCoords()[i].x);
            for (std::size_t j = 1; j < unit_tex_coords_.size(); ++j)
                if (unit_tex_coords_[j]->Count() > i && multi)
                    GLEntry.glMultiTexCoord4fvARB(GL_TEXTURE0 + static_cast<GLenum>(j), &(*unit_tex_coords_[j])[i].x);
        } else if (tex) {
            TexCoordDispatch.glTexCoord2fv(&TexCoords()[i].x);
        }
        // The vertex call comes last because it emits the vertex with the attributes set before
        // it.
        glVertex3fv(&Vertices()[i].x);
    }
    glEnd();
}

// Clearing the binding state makes the first face group or immediate draw of this call bind this
// object's arrays afresh.
void TMeshObject::Emit(TRenderContextInfo& rci) {
    arrays_bound_ = false;
    last_tex_mapping_ = 0;
    // Per-vertex colors drive the ambient and diffuse material. The enable bit is pushed so that
    // the pop restores the GL_COLOR_MATERIAL state.
    const bool colorMaterial = Colors().Count() == Vertices().Count();
    if (colorMaterial) {
        glPushAttrib(GL_ENABLE_BIT);
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        if (rci.States != nullptr) rci.States->RestoreDefaultMaterial();
    }
    // Runs when Emit leaves by any branch: the attributes are popped first, then the arrays are
    // released.
    TScopeExit restore([this, &rci, colorMaterial] {
        if (colorMaterial) glPopAttrib();
        UnbindArrays(rci);
    });

    TFaceGroups& groups = FaceGroups();
    switch (mode_) {
    case mlFaceGroups: {
        const int count = groups.Count();
        // Without a material library, the groups are drawn in order under whatever material state
        // is current.
        if (rci.ActiveMaterialLibrary == nullptr) {
            for (int i = 0; i < count; ++i) groups.Items(i)->Emit(rci);
        } else if (!render_options_.Contains(mroGroupByMaterial)) {
            int i = 0;
            while (i < count) {
                TGLLibMaterial* m = groups.Items(i)->LinkedLibMaterial();
                if (m == nullptr) {
                    groups.Items(i)->Emit(rci);
                    ++i;
                    continue;
                }
                int end = i;
                do {
                    m->Apply(rci);
                    for (end = i; end < count && groups.Items(end)->LinkedLibMaterial() == m; ++end)
                        groups.Items(end)->Emit(rci);
                } while (m->Revert(rci));
                i = end;
            }
        } else {
            // A fresh pass id lets all groups of one material be drawn together wherever they sit.
            // For A, B, A, step 0 draws groups 0 and 2, step 1 draws group 1, and step 2 is
            // skipped because group 2 is already marked. Groups without a material are gathered
            // the same way, without Apply.
            const std::uint32_t pass = passCounter++;
            for (int i = 0; i < count; ++i) {
                if (groups.Items(i)->RenderPassId() == pass) continue;
                TGLLibMaterial* m = groups.Items(i)->LinkedLibMaterial();
                bool again = false;
                do {
                    if (m != nullptr) m->Apply(rci);
                    for (int j = i; j < count; ++j) {
                        TFaceGroup* g = groups.Items(j);
                        // On a repeat pass of a multipass material, groups already marked are
                        // drawn again; on the first pass they are skipped.
                        if (g->RenderPassId() == pass && !again) continue;
                        if (g->LinkedLibMaterial() != m) continue;
                        g->SetRenderPassId(pass);
                        g->Emit(rci);
                    }
                    again = m != nullptr && m->Revert(rci);
                } while (again);
            }
        }
        // Materials may have changed face culling, so the cull-face cap is set back to match
        // rci.CullBackFaces.
        if (rci.ActiveMaterialLibrary != nullptr && rci.States != nullptr) {
            const bool culling = rci.States->EnabledCaps().Contains(capCullFace);
            if (culling && !rci.CullBackFaces)
                rci.States->DisableCap(capCullFace);
            else if (!culling && rci.CullBackFaces)
                rci.States->EnableCap(capCullFace);
        }
        break;
    }
    case mlTriangles:
    case mlTriangleStrip:
        // An empty vertex list draws nothing.
        if (Vertices().Count() > 0) {
            BindArrays(rci, false);
            EmitImmediate(mode_ == mlTriangles ? GL_TRIANGLES : GL_TRIANGLE_STRIP);
        }
        break;
    default:
        // Reached only for a layout value outside the three handled ones.
        RaiseAssertion(kVectorFileObjectsUnit);
    }
}

// Binds the group's lightmap to unit 1 only when it differs from the one last applied on the mesh
// object, and an index below zero disables the unit. For groups with lightmaps 2, 2 and -1, the
// first binds 2, the second returns early and the third disables the unit.
void TFaceGroup::ApplyLightmap(TRenderContextInfo& rci) {
    TMeshObject* m = MeshObject();
    if (m == nullptr || !Multitexturing() || rci.SkipMaterials || rci.ActiveLightmapLibrary == nullptr) return;
    if (m->LastLightmapIndex() == lightmap_index_) return;
    m->SetLastLightmapIndex(lightmap_index_);
    if (lightmap_index_ < 0) {
        m->DisableLightmapUnit();
        return;
    }
    // The index must lie below the lightmap library's material count.
    Assert(lightmap_index_ < rci.ActiveLightmapLibrary->Materials()->Count(), kVectorFileObjectsUnit);
    TGLTexture* lightmap = rci.ActiveLightmapLibrary->Materials()->Items(lightmap_index_)->Material()->Texture();
    Assert(lightmap->Image()->TextureTarget() == GL_TEXTURE_2D, kVectorFileObjectsUnit,
           "A lightmap is a 2D texture");
    GLEntry.glActiveTextureARB(GL_TEXTURE1);
    // This requires rci.States to be set.
    rci.States->BindTextureCached(1, GL_TEXTURE_2D, lightmap->PreparedName());
    // GL_MODULATE makes the lightmap multiply the color from the base unit.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    GLEntry.glActiveTextureARB(GL_TEXTURE0);
    m->EnableLightmapUnit();
}

void TFGVertexIndexList::Emit(TRenderContextInfo& rci) {
    // An empty index list draws nothing and binds nothing.
    if (vertex_indices_->Count() == 0) return;
    TMeshObject* m = MeshObject();
    Assert(m != nullptr, kVectorFileObjectsUnit);
    // OpenGL would read past the arrays for an index beyond them.
    Assert(IndicesWithin(*m), kVectorFileObjectsUnit, "Index out of range");
    // Binding comes first, then the lightmap, then the draw, which reads 32-bit indices from the
    // arrays bound for the mesh object.
    m->BindArrays(rci, false);
    ApplyLightmap(rci);
    glDrawElements(Primitive(mode_), vertex_indices_->Count(), GL_UNSIGNED_INT, vertex_indices_->List());
}

// Drawn vertex by vertex because normals and texture coordinates have indices of their own, which
// vertex arrays sharing one index cannot express. An empty normal or texture index list falls back
// to the vertex indices, and the asserts require any non-empty list to cover all n entries.
void TFGVertexNormalTexIndexList::Emit(TRenderContextInfo&) {
    const TMeshObject* m = MeshObject();
    Assert(m != nullptr, kVectorFileObjectsUnit);
    const int n = VertexIndices().Count();
    Assert(tex_coord_indices_->Count() == 0 || tex_coord_indices_->Count() >= n, kVectorFileObjectsUnit);
    Assert(normal_indices_->Count() == 0 || normal_indices_->Count() >= n, kVectorFileObjectsUnit);
    Assert(Mode() != fpQuads, kVectorFileObjectsUnit);
    Assert(IndicesWithin(*m), kVectorFileObjectsUnit, "Index out of range");
    const TIntegerList& normals = NormalIndicesUsed();
    const TIntegerList& tex = TexCoordIndicesUsed();
    // Normals and texture coordinates are sent only when the mesh object has such a list at all.
    const bool hasNormals = m->Normals().Count() > 0;
    const bool hasTex = m->TexCoords().Count() > 0;
    glBegin(Primitive(Mode()));
    for (int i = 0; i < n; ++i) {
        if (hasNormals) glNormal3fv(&m->Normals()[normals[i]].x);
        if (hasTex) TexCoordDispatch.glTexCoord2fv(&m->TexCoords()[tex[i]].x);
        glVertex3fv(&m->Vertices()[VertexIndices()[i]].x);
    }
    glEnd();
}

void TFGIndexTexCoordList::Emit(TRenderContextInfo&) {
    const TMeshObject* m = MeshObject();
    Assert(m != nullptr, kVectorFileObjectsUnit);
    const int n = VertexIndices().Count();
    Assert(n == tex_coords_->Count(), kVectorFileObjectsUnit);
    Assert(IndicesWithin(*m), kVectorFileObjectsUnit, "Index out of range");
    const int vertices = m->Vertices().Count();
    // Colors and normals are taken by vertex index k only when their lists match the vertex count,
    // while texture coordinates are taken by entry j from the group's own list.
    const bool colors = m->Colors().Count() == vertices;
    const bool normals = m->Normals().Count() == vertices;
    glBegin(Primitive(Mode()));
    for (int j = 0; j < n; ++j) {
        const int k = VertexIndices()[j];
        // The coordinate is set before glVertex3fv because that call emits the vertex.
        TexCoordDispatch.glTexCoord2fv(&(*tex_coords_)[j].x);
        if (colors) glColor4fv(&m->Colors()[k].x);
        if (normals) glNormal3fv(&m->Normals()[k].x);
        glVertex3fv(&m->Vertices()[k].x);
    }
    glEnd();
}

} // namespace vantor
