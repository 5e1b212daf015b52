// The solid of revolution and the extrusion of GLExtrusion.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "context/XOpenGL.h"
#include "objects/GLExtrusion.h"
#include "platform/Properties.h"

namespace vantor {

namespace {

constexpr double k2Pi = 6.283185307179586;
constexpr float kPi = std::numbers::pi_v<float>;
// Sent after the sides, so the current texture coordinate left for the caps is (0, 0) and not the
// last band vertex's.
constexpr GLfloat kZeroTexCoord[2] = {0, 0};

// The unit vector along v, or zero when v has no length (coincident points).
TVec3 UnitOrZero(const TVec3& v) {
    const float length = Vec3Length(v);
    return length > 0 ? Vec3Scaled(v, 1 / length) : TVec3{0, 0, 0};
}

// The normal and texture coordinate go before the position. In immediate mode glVertex3fv takes
// the current normal and texture coordinate, so the other order would attach them to the next
// vertex.
void SendVertex(const TVec3& normal, float s, float t, const TVec3& p) {
    glNormal3fv(&normal.x);
    const GLfloat st[2] = {s, t};
    TexCoordDispatch.glTexCoord2fv(st);
    glVertex3fv(&p.x);
}

} // namespace

// ---- Solid of revolution ---------------------------------------------------------------------

// The angles of one build: start and stop in radians, the ring step, the texture step, the rise
// per ring, the height of ring 0 and the number of steps.
struct TGLRevolutionSolid::TSweep {
    float start, stop, delta, ds, rise, y0;
    int n;
};

// Keeps start no greater than stop by moving stop along with it. With start 0 and stop 90, setting
// 120 makes both 120, and the build then draws nothing. An unchanged value returns before
// invalidating, so no rebuild is requested.
void TGLRevolutionSolid::SetStartAngle(float value) {
    if (value == start_angle_) return;
    start_angle_ = value;
    if (start_angle_ > stop_angle_) stop_angle_ = value;
    InvalidateGeometry();
}

// The mirror of SetStartAngle: a stop below the start pulls the start down to it.
void TGLRevolutionSolid::SetStopAngle(float value) {
    if (value == stop_angle_) return;
    stop_angle_ = value;
    if (stop_angle_ < start_angle_) start_angle_ = value;
    InvalidateGeometry();
}

// Zero or negative counts are ignored, which keeps the step count in EmitGeometry finite and
// non-negative.
void TGLRevolutionSolid::SetSlices(int value) {
    if (value <= 0) return;
    StoreAndInvalidate(slices_, value);
}

// This class's own settings are copied only from another revolution solid. The base Assign runs
// for any source.
void TGLRevolutionSolid::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLRevolutionSolid*>(source)) {
        start_angle_ = other->start_angle_;
        stop_angle_ = other->stop_angle_;
        slices_ = other->slices_;
        normals_ = other->normals_;
        y_offset_per_turn_ = other->y_offset_per_turn_;
        normal_direction_ = other->normal_direction_;
        parts_ = other->parts_;
    }
    TGLPolygonBase::Assign(source);
}

// Draws one strip for the profile segment a to b, with one vertex pair per ring from the start
// angle, each turned about Y by j steps and lifted by j rises. With smooth normals, normal_cache_
// holds the previous band's face normal per ring. The point shared with that band takes the cached
// normal, so both strips light the shared edge alike. first_band_ marks the band that has no
// predecessor.
void TGLRevolutionSolid::DrawBand(const TSweep& s, TVec3 a, TVec3 b, float ta, float tb, bool invert) {
    // The texture coordinates stay with the positions, not with the points.
    if (invert) std::swap(a, b);
    const bool smooth = normals_ == nsSmooth;
    glBegin(GL_TRIANGLE_STRIP);
    for (int j = 0; j <= s.n; ++j) {
        const float alpha = s.start + static_cast<float>(j) * s.delta;
        TVec3 pa = Vec3TurnAboutY(a, alpha), pb = Vec3TurnAboutY(b, alpha);
        const float lift = s.y0 + static_cast<float>(j) * s.rise;
        pa.y += lift;
        pb.y += lift;
        // The band's direction crossed with the direction the turn carries it.
        const TVec3 d = Vec3Diff(pb, pa);
        // These are twice the midpoint's x and z; the scale drops out when normalising. A segment
        // on the axis or of no length gives a zero normal.
        const float ux = pa.x + pb.x, uz = pa.z + pb.z;
        const TVec3 f = UnitOrZero({-d.y * ux, ux * d.x + uz * d.z, -uz * d.y});
        TVec3 na = f, nb = f;
        // After invert swaps the ends, the point shared with the previous band is b, so nb takes
        // the cached normal.
        if (smooth && !first_band_) (invert ? nb : na) = normal_cache_[static_cast<std::size_t>(j)];
        if (smooth) normal_cache_[static_cast<std::size_t>(j)] = f;
        const float sCoord = static_cast<float>(j) * s.ds;
        SendVertex(na, sCoord, ta, pa);
        SendVertex(nb, sCoord, tb, pb);
        // Ends at the first ring whose angle has reached the stop angle, even if that is before
        // ring n.
        if (!(alpha < s.stop)) break;
    }
    glEnd();
    // The later bands of the same side then find the cache filled.
    first_band_ = false;
}

// Draws the profile itself as a flat polygon on a clone, turned to the cap angle (converted to
// degrees for TurnAboutY) and lifted by the given rise.
void TGLRevolutionSolid::DrawCap(float angle, float rise, const TVec3& normal) const {
    std::unique_ptr<TGLNodes> profile = Nodes()->CloneFor(nullptr);
    profile->TurnAboutY(RadiansToDegrees(angle));
    profile->Translate({0, rise, 0});
    // A profile centred on the axis has no facing of its own: the tessellator then finds one.
    profile->DrawTessellatedPolygon(false, Vec3LengthSq(normal) > 0 ? &normal : nullptr,
                                    SplineMode() != lsmLines ? Division() : 1, false);
}

// Builds the sides as one strip per profile band for each requested facing, then the start and
// stop caps.
void TGLRevolutionSolid::EmitGeometry(TRenderContextInfo&) {
    const TGLNodes& nodes = *Nodes();
    const int count = nodes.Count();
    // The negated comparison also returns for NaN angles.
    if (count < 2 || !(stop_angle_ > start_angle_)) return;
    TSweep s{};
    // Degrees to radians, the unit TSweep keeps.
    s.start = start_angle_ * 0.017453292f;
    s.stop = stop_angle_ * 0.017453292f;
    const float sweep = s.stop - s.start;
    // Height is measured from angle zero, not from the start. With YOffsetPerTurn 2 and a start of
    // 180 degrees, ring 0 sits at 1, and a stop of 360 puts the last ring at 2.
    s.y0 = static_cast<float>(y_offset_per_turn_ * s.start / k2Pi);
    const float yStop = static_cast<float>(s.y0 + sweep * y_offset_per_turn_ / k2Pi);
    const bool inside = normal_direction_ == ndInside;

    // The profile's bands: one per node interval, or one per spline sample.
    const bool curved = Division() >= 2 && SplineMode() != lsmLines;
    // Each node interval is split into SplineDivision bands for a curved profile, or one
    // otherwise. bandCount is at least 1 because count is at least 2, so the division below is
    // defined.
    const int division = curved ? SplineDivision(count, Division()) : 1;
    const int bandCount = (count - 1) * division;
    // Fewer than one step, or an endless sweep or rise, draws no sides; a sweep of more steps than a
    // band or the whole surface may hold is drawn with fewer, wider steps.
    const double steps = sweep / k2Pi * slices_;
    const int maxSteps = std::clamp(kMaxSweepQuads / bandCount, 1, kMaxRings);
    const bool sides = parts_.Contains(rspInside) || parts_.Contains(rspOutside);
    if (sides && std::isfinite(sweep) && std::isfinite(s.y0) && std::isfinite(yStop) && steps >= 0.5) {
        s.n = steps > maxSteps ? maxSteps : RoundToInt(steps);
        s.delta = sweep / (static_cast<float>(s.n) * 0.999f);
        // ds makes s the fraction of a full turn reached: 0.0625 per ring for the 90 degree, 4
        // step sweep, and 0.25 at the last ring. rise spreads the sweep's total lift evenly over
        // the steps.
        s.ds = static_cast<float>(sweep / (k2Pi * s.n));
        s.rise = y_offset_per_turn_ != 0 ? static_cast<float>(sweep * y_offset_per_turn_ / k2Pi / s.n) : 0;
        // One cached normal per ring, zeroed for each build. Flat shading uses no cache.
        if (normals_ == nsSmooth) normal_cache_.assign(static_cast<std::size_t>(s.n) + 1, TVec3{0, 0, 0});
        // Draws every band for one facing. Resetting first_band_ stops the first band from taking
        // the other pass's cached normals.
        auto bands = [&](bool invert) {
            first_band_ = true;
            if (!curved) {
                const float last = static_cast<float>(count - 1);
                // Straight bands take t from the node index: with 5 nodes, band 1 runs from 0.25
                // to 0.5.
                for (int i = 0; i + 1 < count; ++i)
                    DrawBand(s, nodes.Items(i)->XYZ(), nodes.Items(i + 1)->XYZ(), static_cast<float>(i) / last,
                             static_cast<float>(i + 1) / last, invert);
                return;
            }
            // Samples the spline at parameters 0, 1/division, 2/division and so on, up to count -
            // 1; t runs evenly over all m samples.
            const std::unique_ptr<TCubicSpline> spline = nodes.MakeSpline();
            const int m = bandCount;
            const float step = 1.0f / static_cast<float>(division);
            TVec3 previous = spline->EvalVec3(0);
            for (int k = 1; k <= m; ++k) {
                const TVec3 p = spline->EvalVec3(static_cast<float>(k) * step);
                DrawBand(s, previous, p, static_cast<float>(k - 1) / static_cast<float>(m),
                         static_cast<float>(k) / static_cast<float>(m), invert);
                previous = p;
            }
        };
        // Each requested side is a full pass over the bands. ndInside flips which of the two
        // passes is inverted.
        if (parts_.Contains(rspInside)) bands(!inside);
        if (parts_.Contains(rspOutside)) bands(inside);
        TexCoordDispatch.glTexCoord2fv(kZeroTexCoord);
        // The cache is released between builds, not just emptied.
        normal_cache_.clear();
        normal_cache_.shrink_to_fit();
    }

    if (parts_.Contains(rspStartPolygon) || parts_.Contains(rspStopPolygon)) {
        // Cap facing comes from the horizontal direction of the profile centroid. A centroid on
        // the Y axis gives a zero vector, which DrawCap passes on as no normal.
        TVec3 c = nodes.Centroid();
        c.y = 0;
        c = UnitOrZero(c);
        if (parts_.Contains(rspStartPolygon))
            DrawCap(s.start, s.y0, Vec3TurnAboutY(c, inside ? s.start + kPi / 2 : s.start + kPi + kPi / 2));
        if (parts_.Contains(rspStopPolygon))
            DrawCap(s.stop, yStop,
                    Vec3TurnAboutY(c, inside ? s.stop + kPi + kPi / 2 : s.stop + kPi / 2));
    }
}

// ---- Extrusion -------------------------------------------------------------------------------

TGLExtrusionSolid::TGLExtrusionSolid(TComponent* owner)
    : TMultiPolygonBase(owner), min_smooth_cos_(std::cos(min_smooth_angle_ * kPi / 180)) {}

// Non-positive counts are ignored, which keeps stacks_ a valid upper bound, at least 1, for the
// clamp in EmitGeometry.
void TGLExtrusionSolid::SetStacks(int value) {
    if (value <= 0) return;
    StoreAndInvalidate(stacks_, value);
}

// The cosine is cached for the per-corner test in DrawWall; the constructor fills it from the
// initial angle.
void TGLExtrusionSolid::SetMinSmoothAngle(float value) {
    min_smooth_angle_ = value;
    min_smooth_cos_ = std::cos(value * kPi / 180);
}

// As for the revolution solid: own settings come only from a like source, base settings always.
void TGLExtrusionSolid::Assign(const TPersistent* source) {
    if (auto* other = dynamic_cast<const TGLExtrusionSolid*>(source)) {
        stacks_ = other->stacks_;
        normals_ = other->normals_;
        normal_direction_ = other->normal_direction_;
        parts_ = other->parts_;
    }
    TMultiPolygonBase::Assign(source);
}

// Out of the region enclosed by a loop running counter-clockwise about +Z.
TVec3 TGLExtrusionSolid::SegmentNormal(const TVec3& a, const TVec3& b) const {
    // The right-hand perpendicular of a to b in the XY plane. From (0,0) to (1,0) it is (0,-1,0),
    // below the segment, which is outward for a counter-clockwise loop running along its bottom.
    const TVec3 n = UnitOrZero({b.y - a.y, a.x - b.x, 0});
    return height_ < 0 ? Vec3Negated(n) : n;
}

// Draws one wall as a strip of rows quads from the outline up to height_. s runs from 0 to 1 up
// the wall, and t is fixed at each end. prev carries the previous wall's normal in and this wall's
// normal out.
void TGLExtrusionSolid::DrawWall(const TVec3& a, const TVec3& b, bool swap, float ta, float tb, int rows,
                                 TVec3& prev) const {
    const TVec3& v1 = swap ? b : a;
    const TVec3& v2 = swap ? a : b;
    const TVec3 n = SegmentNormal(v1, v2);
    // A hard corner starts afresh: always in flat mode, and in smooth mode when the corner bends
    // more than min_smooth_angle_. At the default 5 degrees the cosine is about 0.996, so a square
    // corner (dot 0) is hard, while a 2 degree bend keeps the previous normal.
    if (normals_ == nsFlat || (normals_ == nsSmooth && Vec3Dot(n, prev) < min_smooth_cos_)) prev = n;
    // The point shared with the previous wall takes prev, so both walls light it alike. That point
    // is v1 normally and v2 when swapped.
    const TVec3 n1 = swap ? n : prev, n2 = swap ? prev : n;
    prev = n;
    // Example: height 2 in 4 rows places rows at z 0.5, 1, 1.5 and 2, with s advancing 0.25 per
    // row.
    const float dz = height_ / static_cast<float>(rows), dt = 1.0f / static_cast<float>(rows);
    glBegin(GL_TRIANGLE_STRIP);
    SendVertex(n1, 0, ta, v1);
    SendVertex(n2, 0, tb, v2);
    for (int k = 1; k <= rows; ++k) {
        const float z = static_cast<float>(k) * dz, s = static_cast<float>(k) * dt;
        SendVertex(n1, s, ta, {v1.x, v1.y, z});
        SendVertex(n2, s, tb, {v2.x, v2.y, z});
    }
    glEnd();
}

void TGLExtrusionSolid::EmitGeometry(TRenderContextInfo&) {
    TPolygonList& outlines = Outlines();
    if (outlines.Count() == 0) return;
    const bool inside = normal_direction_ == ndInside;
    // Walls need a non-zero height and at least one side part.
    if (height_ != 0 && (parts_.Contains(espInside) || parts_.Contains(espOutside))) {
        std::int64_t points = 0;
        for (int i = 0; i < outlines.Count(); ++i) points += outlines.Outline(i)->Count();
        // Rows are shared out so that the walls of all outlines stay within kMaxWallQuads, between
        // 1 and Stacks. If kMaxWallQuads divided by the point total is 3, a Stacks of 10 draws 3
        // rows. The point total is summed in 64 bits and counted as at least 1 for the division.
        const int rows = static_cast<int>(std::clamp<std::int64_t>(kMaxWallQuads / std::max<std::int64_t>(points, 1), 1, stacks_));
        for (int i = 0; i < outlines.Count(); ++i) {
            const TAffineVectorList& p = *outlines.Outline(i);
            const int m = p.Count();
            // An outline of fewer than two points has no segment to wall.
            if (m < 2) continue;
            const float last = static_cast<float>(m - 1);
            auto side = [&](bool swap) {
                // prev starts as the closing segment's normal, so the first wall smooths against
                // the last one. The swapped pass faces the other way, hence the negation.
                TVec3 prev = SegmentNormal(p[m - 1], p[0]);
                if (swap) prev = Vec3Negated(prev);
                for (int k = 0; k + 1 < m; ++k)
                    DrawWall(p[k], p[k + 1], swap, static_cast<float>(k) / last, static_cast<float>(k + 1) / last,
                             rows, prev);
                // The closing wall runs t from 1 back to 0.
                DrawWall(p[m - 1], p[0], swap, 1, 0, rows, prev);
            };
            if (parts_.Contains(espInside)) side(!inside);
            if (parts_.Contains(espOutside)) side(inside);
        }
        TexCoordDispatch.glTexCoord2fv(kZeroTexCoord);
    }
    // The top cap is placed at height_ by the matrix and faces +Z. The bottom cap stays at 0,
    // faces -Z and takes the reversed inside flag, so the two caps face opposite ways.
    if (parts_.Contains(espStopPolygon)) {
        static constexpr TVec3 kUp{0, 0, 1};
        glPushMatrix();
        glTranslatef(0, 0, height_);
        RenderOutlines(true, &kUp, inside);
        glPopMatrix();
    }
    if (parts_.Contains(espStartPolygon)) {
        static constexpr TVec3 kDown{0, 0, -1};
        RenderOutlines(true, &kDown, !inside);
    }
}

// ---- Class information -----------------------------------------------------------------------

const TClassInfo& TGLRevolutionSolid::StaticClass() {
    using R = TGLRevolutionSolid;
    // The function-local static builds the class information once, on first call, with each
    // published property and its stream default.
    static const TClassInfo info = DefineClass<R, TGLPolygonBase>("TGLRevolutionSolid", [](TClassBuilder<R>& b) {
        b.Set("Parts", &R::Parts, &R::SetParts).Default(TRevolutionSolidParts{rspOutside});
        b.Single("StartAngle", &R::StartAngle, &R::SetStartAngle);
        b.Single("StopAngle", &R::StopAngle, &R::SetStopAngle).Default(360.0f);
        b.Single("YOffsetPerTurn", &R::YOffsetPerTurn, &R::SetYOffsetPerTurn);
        b.Integer("Slices", &R::Slices, &R::SetSlices).Default(16);
        b.Enumeration("Normals", &R::Normals, &R::SetNormals).Default(nsFlat);
        b.Enumeration("NormalDirection", &R::NormalDirection, &R::SetNormalDirection)
            .Default(ndOutside);
    });
    return info;
}

const TClassInfo& TGLExtrusionSolid::StaticClass() {
    using E = TGLExtrusionSolid;
    static const TClassInfo info = DefineClass<E, TMultiPolygonBase>("TGLExtrusionSolid", [](TClassBuilder<E>& b) {
        b.Set("Parts", &E::Parts, &E::SetParts).Default(TExtrusionSolidParts{espOutside});
        b.Single("Height", &E::Height, &E::SetHeight).Default(1.0f);
        b.Integer("Stacks", &E::Stacks, &E::SetStacks).Default(1);
        b.Enumeration("Normals", &E::Normals, &E::SetNormals).Default(nsFlat);
        b.Enumeration("NormalDirection", &E::NormalDirection, &E::SetNormalDirection)
            .Default(ndOutside);
        b.Single("MinSmoothAngle", &E::MinSmoothAngle, &E::SetMinSmoothAngle).Default(5.0f);
    });
    return info;
}

namespace {
// Building this array calls both StaticClass functions during static initialisation.
const TClassRegistration registrations[] = {
    TClassRegistration(TGLRevolutionSolid::StaticClass()),
    TClassRegistration(TGLExtrusionSolid::StaticClass()),
};
} // namespace

} // namespace vantor
