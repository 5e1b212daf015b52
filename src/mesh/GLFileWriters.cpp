// Writing OBJ and STL files: the mesh object list as it is, without going through Assimp.
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "math/VectorGeometry.h"
#include "mesh/GLBaseMesh.h"
#include "mesh/GLFileAssimp.h"
#include "mesh/GLVectorFileObjects.h"
#include "platform/SinglesProperty.h"

namespace vantor {

namespace {

// One face group of a mesh object, or the vertex list of a mesh object drawn without face
// groups, as corners; which of the mesh object's lists the corners reach.
struct TCornerSet {
    const TMeshObject* Mesh = nullptr;
    TFaceCorners Corners;
    std::string MaterialName;
    bool Normals = false;
    bool TexCoords = false;
};

// Whether the first n indices exist and lie in [0, limit).
bool Inside(const TIntegerList& indices, int n, int limit) {
    if (indices.Count() < n) return false;
    for (int i = 0; i < n; ++i)
        if (indices[i] < 0 || indices[i] >= limit) return false;
    return true;
}

bool IndicesInside(const TCornerSet& set) {
    const TFaceCorners& c = set.Corners;
    const TMeshObject& m = *set.Mesh;
    const int n = c.Vertices->Count();
    if (!Inside(*c.Vertices, n, m.Vertices().Count())) return false;
    if (set.Normals && !Inside(*c.Normals, n, m.Normals().Count())) return false;
    if (!set.TexCoords) return true;
    return c.OwnTexCoords ? c.OwnTexCoords->Count() >= n : Inside(*c.TexCoords, n, m.TexCoords().Count());
}

// The corner sets of every mesh object, in order. The index lists of mesh objects without face
// groups (0, 1, 2, ...) are kept in `held`. A set whose indices reach beyond its mesh object's
// lists raises EInvalidVectorFile naming the file, before anything is written.
std::vector<TCornerSet> CornerSetsOf(const TMeshObjectList& meshes, const std::string& file,
                                     std::vector<std::unique_ptr<TIntegerList>>& held) {
    std::vector<TCornerSet> sets;
    for (int i = 0; i < meshes.Count(); ++i) {
        const TMeshObject& m = *meshes.Items(i);
        const std::size_t first = sets.size();
        if (m.Mode() != mlFaceGroups) {
            auto ids = std::make_unique<TIntegerList>();
            ids->EnsureCapacity(m.Vertices().Count());
            for (int k = 0; k < m.Vertices().Count(); ++k) ids->Add(k);
            const TFacePrimitive mode = m.Mode() == mlTriangleStrip ? fpTriangleStrip : fpTriangles;
            sets.push_back({&m, {mode, ids.get(), ids.get(), ids.get(), nullptr}, std::string(),
                            m.Normals().Count() > 0, m.TexCoords().Count() > 0});
            held.push_back(std::move(ids));
        } else {
            for (int g = 0; g < m.FaceGroups().Count(); ++g) {
                const TFaceGroup& group = *m.FaceGroups().Items(g);
                const TFaceCorners c = group.Corners();
                if (c.Vertices == nullptr) continue;
                const bool tex = c.OwnTexCoords ? c.OwnTexCoords->Count() > 0 : m.TexCoords().Count() > 0;
                sets.push_back({&m, c, group.MaterialName(), m.Normals().Count() > 0, tex});
            }
        }
        for (std::size_t k = first; k < sets.size(); ++k)
            if (!IndicesInside(sets[k]))
                throw EInvalidVectorFile("Cannot write " + file + ": mesh object " + std::to_string(i) + " \"" +
                                         m.Name() + "\" has faces whose indices lie beyond its lists");
    }
    return sets;
}

// Text written through a buffer, numbers in their shortest exact form.
class TTextWriter {
public:
    explicit TTextWriter(std::ostream& stream) : stream_(stream) { text_.reserve(kFlushAt + 256); }

    TTextWriter& operator<<(std::string_view s) {
        text_ += s;
        if (text_.size() >= kFlushAt) Flush();
        return *this;
    }
    TTextWriter& operator<<(float v) { return Number(v); }
    TTextWriter& operator<<(int v) { return Number(v); }
    void Flush() {
        stream_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        text_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;

    template <class T>
    TTextWriter& Number(T v) {
        std::array<char, 32> digits;
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), v).ptr;
        return *this << std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
    }

    std::ostream& stream_;
    std::string text_;
};

// A name on one line of an OBJ file.
std::string OneLine(std::string name) {
    for (char& c : name)
        if (c == '\n' || c == '\r') c = ' ';
    return name;
}

void WriteVectors(TTextWriter& out, std::string_view tag, const TAffineVectorList& list, bool uvOnly) {
    for (int i = 0; i < list.Count(); ++i) {
        out << tag << list[i].x << " " << list[i].y;
        if (!uvOnly || list[i].z != 0) out << " " << list[i].z;
        out << "\n";
    }
}

// The running 1-based numbers of the vertices, texture coordinates and normals written so far.
struct TObjBases {
    int Vertices = 1, TexCoords = 1, Normals = 1;
};

void WriteFaces(TTextWriter& out, const TCornerSet& set, const TObjBases& bases, int ownTexBase) {
    const TFaceCorners& c = set.Corners;
    const auto corner = [&](int i) {
        out << " " << bases.Vertices + (*c.Vertices)[i];
        if (set.TexCoords) out << "/" << (c.OwnTexCoords ? ownTexBase + i : bases.TexCoords + (*c.TexCoords)[i]);
        if (set.Normals) out << (set.TexCoords ? "/" : "//") << bases.Normals + (*c.Normals)[i];
    };
    const int n = c.Vertices->Count();
    switch (c.Mode) {
    case fpPoints:
        for (int i = 0; i < n; ++i) out << "p " << bases.Vertices + (*c.Vertices)[i] << "\n";
        return;
    case fpLines:
        for (int i = 0; i + 1 < n; i += 2)
            out << "l " << bases.Vertices + (*c.Vertices)[i] << " " << bases.Vertices + (*c.Vertices)[i + 1] << "\n";
        return;
    case fpQuads:
        for (int i = 0; i + 3 < n; i += 4) {
            out << "f";
            for (int k = 0; k < 4; ++k) corner(i + k);
            out << "\n";
        }
        return;
    default: {
        const std::vector<int> p = TrianglePositions(c.Mode, n);
        for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
            out << "f";
            for (std::size_t k = 0; k < 3; ++k) corner(p[i + k]);
            out << "\n";
        }
    }
    }
}

void AppendFloats(std::string& out, const TVec3& v) {
    std::uint8_t bytes[12];
    PutSingleLE(v.x, bytes);
    PutSingleLE(v.y, bytes + 4);
    PutSingleLE(v.z, bytes + 8);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The unit normal of a triangle's plane, or zero for a triangle without area.
TVec3 FacetNormal(const TVec3& a, const TVec3& b, const TVec3& c) {
    const TVec3 n = Vec3Cross(Vec3Diff(b, a), Vec3Diff(c, a));
    return Vec3LengthSq(n) > 0 ? Vec3Normalized(n) : TVec3{0, 0, 0};
}

} // namespace

// One object per mesh object ("o" with its name), its vertices, texture coordinates and normals
// as they are, then its faces with 1-based indices, a "usemtl" wherever the face group's material
// changes. Strips and fans become triangles, quads stay quads; points and lines are written as
// "p" and "l" with vertex indices only.
void TGLOBJVectorFile::SaveToStream(std::ostream& stream) {
    std::vector<std::unique_ptr<TIntegerList>> held;
    const TMeshObjectList& meshes = Meshes();
    const std::vector<TCornerSet> sets = CornerSetsOf(meshes, ResourceName(), held);
    TTextWriter out(stream);
    out << "# " << meshes.Count() << " mesh objects\n";
    TObjBases bases;
    std::string material;
    std::size_t next = 0;
    for (int i = 0; i < meshes.Count(); ++i) {
        const TMeshObject& m = *meshes.Items(i);
        out << "o " << (m.Name().empty() ? "Mesh" + std::to_string(i + 1) : OneLine(m.Name())) << "\n";
        WriteVectors(out, "v ", m.Vertices(), false);
        WriteVectors(out, "vt ", m.TexCoords(), true);
        WriteVectors(out, "vn ", m.Normals(), false);
        int ownTexBase = bases.TexCoords + m.TexCoords().Count();
        for (; next < sets.size() && sets[next].Mesh == &m; ++next) {
            const TCornerSet& set = sets[next];
            const int groupTexBase = ownTexBase;
            if (set.Corners.OwnTexCoords && set.TexCoords) {
                WriteVectors(out, "vt ", *set.Corners.OwnTexCoords, true);
                ownTexBase += set.Corners.OwnTexCoords->Count();
            }
            if (!set.MaterialName.empty() && set.MaterialName != material) {
                material = set.MaterialName;
                out << "usemtl " << OneLine(material) << "\n";
            }
            WriteFaces(out, set, bases, groupTexBase);
        }
        bases.Vertices += m.Vertices().Count();
        bases.TexCoords = ownTexBase;
        bases.Normals += m.Normals().Count();
    }
    out.Flush();
}

// Binary: an 80-byte header, the triangle count, then per triangle its plane's normal, its three
// corners and two zero bytes, all little-endian. Points and lines hold no triangles.
void TGLSTLVectorFile::SaveToStream(std::ostream& stream) {
    std::vector<std::unique_ptr<TIntegerList>> held;
    const std::vector<TCornerSet> sets = CornerSetsOf(Meshes(), ResourceName(), held);
    std::vector<std::vector<int>> positions;
    std::uint64_t triangles = 0;
    for (const TCornerSet& set : sets) {
        positions.push_back(TrianglePositions(set.Corners.Mode, set.Corners.Vertices->Count()));
        triangles += positions.back().size() / 3;
    }
    if (triangles > UINT32_MAX)
        throw EInvalidVectorFile("Cannot write " + ResourceName() + ": more triangles than an STL file holds");
    std::string out = "Vantor mesh, binary STL";  // must not begin with "solid", the text form's word
    out.resize(80, ' ');
    for (int i = 0; i < 4; ++i) out += static_cast<char>(triangles >> (8 * i));  // little-endian
    for (std::size_t s = 0; s < sets.size(); ++s) {
        const TAffineVectorList& vertices = sets[s].Mesh->Vertices();
        const TIntegerList& indices = *sets[s].Corners.Vertices;
        const std::vector<int>& p = positions[s];
        for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
            const TVec3 a = vertices[indices[p[i]]], b = vertices[indices[p[i + 1]]], c = vertices[indices[p[i + 2]]];
            AppendFloats(out, FacetNormal(a, b, c));
            AppendFloats(out, a);
            AppendFloats(out, b);
            AppendFloats(out, c);
            out.append(2, '\0');
            if (out.size() >= (1 << 16)) {
                stream.write(out.data(), static_cast<std::streamsize>(out.size()));
                out.clear();
            }
        }
    }
    stream.write(out.data(), static_cast<std::streamsize>(out.size()));
}

} // namespace vantor
