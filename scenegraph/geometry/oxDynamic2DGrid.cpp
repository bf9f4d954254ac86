/*
 * Draws a grid in the local x = 0 plane that follows the camera, with several levels of spacing
 * that fade out with distance. refreshGeometry expresses the camera in the grid's axes,
 * computeLevelOffsets picks spacing, offset and window for the levels, buildLines turns them into
 * segments around the camera's foot point, and initGeometryBuffers writes these out. The segment
 * list persists between refreshes, so the buffers are rewritten only when a segment changed.
 */
#include "scenegraph/geometry/oxDynamic2DGrid.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/engine/oxHardwareRendererInterface.h"
#include "scenegraph/engine/oxRendererInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ox {

OX_IMPLEMENT_RTTI(oxDynamic2DGrid, "oxCore.oxDynamic2DGrid", oxLine)
// Not in the start-up table: streams never create a grid.
OX_IMPLEMENT_ABSTRACT_FACTORY(oxDynamic2DGrid)

oxDynamic2DGrid::oxDynamic2DGrid(unsigned subdivisions, unsigned levels)
    : oxLine(10, 10, false), mLevels(std::max(levels, 1u)), mSubdivisions(std::max(subdivisions, 2u))
{
    // Ten coincident points draw nothing until the first refresh. The lower limit of 2 on
    // subdivisions matters later: log(1) is 0 and would be a divisor, and dividing by 1 would
    // never make a level finer.
    for (uint32_t i = 0; i < 10; ++i) {
        setVertexPosition(i, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
        setIndex(i, i);
    }
}

oxDynamic2DGrid::~oxDynamic2DGrid() = default;

void oxDynamic2DGrid::refreshGeometry(const oxCamera* camera)
{
    if (!camera)
        return;
    const oxGenericTransformation<float>& world = getWorldTransform();
    const Wm4::Vector3<float> d = camera->GetLocation() - world.GetTranslate();
    const Wm4::Matrix3<float>& m = world.GetMatrix();
    const Wm4::Vector3<float> c0(m[0][0], m[1][0], m[2][0]);
    const Wm4::Vector3<float> c1(m[0][1], m[1][1], m[2][1]);
    const Wm4::Vector3<float> c2(m[0][2], m[1][2], m[2][2]);
    // Dot products with the matrix columns undo a rotation. X and Y hold the foot point along
    // local y and z, and Z the height over the plane.
    const Wm4::Vector3<float> p(c1.Dot(d), c2.Dot(d), c0.Dot(d));
    // With the camera in the plane the logarithm of the height has no finite value, so the former
    // lines stay.
    if (p.Z() == 0.0f)
        return;
    computeLevelOffsets(p);
    if (buildLines())
        initGeometryBuffers(p);
}

// The coarsest spacing is a power of the subdivision count, chosen so that the finest is the first
// power not below f * h. With a = 10, three levels and f * h = 50, g is 2 and the spacings are
// 10000, 1000 and 100.
void oxDynamic2DGrid::computeLevelOffsets(const Wm4::Vector3<float>& p)
{
    const double a = double(mSubdivisions);
    const double f = double(mDecay);
    const double h = std::fabs(double(p.Z()));
    const double n = double(mLevels.size());
    const double g = std::ceil(std::log(f * h) / std::log(a));
    const double exponent = n - 1.0 + g;
    double s = exponent == 2.0 ? a * a : std::pow(a, exponent);
    double x = double(p.X());
    double y = double(p.Y());
    for (Level& level : mLevels) {
        // Keeps the remainder, which the next level can reduce further because its spacing divides
        // this one: 12345 becomes 2345, then 345, then 45.
        x -= std::trunc(x / s) * s;
        y -= std::trunc(y / s) * s;
        const double r = (s / f) * std::pow(std::sqrt(s * h * f) / s, 0.65);
        const double t = std::max(s, r);
        // Half the width of the circle that a sphere of radius t around the camera cuts from the
        // plane. For t = 100 and h = 50 it is sqrt(50 * 150), about 86.6.
        const double v = std::sqrt((t - h) * (t + h));
        level.offset0 = float(-x);
        level.offset1 = float(-y);
        level.spacing = float(s);
        level.halfExtent = float(v);
        level.fadeRatio = level.halfExtent / float(t);
        s /= a;
    }
}

// Overwrites last time's segment at position j and notes whether it differed. The caller starts j
// at 0 and cuts off what lies beyond the final j.
void oxDynamic2DGrid::emit(size_t& j, bool& changed, const Segment& segment)
{
    if (j < mSegments.size()) {
        if (!(mSegments[j] == segment)) {
            mSegments[j] = segment;
            changed = true;
        }
    } else {
        mSegments.push_back(segment);
        changed = true;
    }
    ++j;
}

bool oxDynamic2DGrid::buildLines()
{
    size_t j = 0;
    bool changed = false;
    const float a = float(mSubdivisions);
    for (size_t i = 0; i < mLevels.size(); ++i) {
        const Level& level = mLevels[i];
        const float b = level.spacing;
        const float c = level.halfExtent;
        // A degenerate level (no window, or a spacing that is not a positive
        // number) would loop without end or emit nothing sensible.
        if (!(b > 0.0f) || !(c > 0.0f) || !std::isfinite(b) || !std::isfinite(c))
            continue;
        const float step = b / a;
        // Finer levels leave out the lines a coarser level already has. With 10 subdivisions,
        // level 0 draws 10 lines per cell, the last on the cell's border, and the others draw 9.
        const unsigned k0 = i == 0 ? 0 : 1;
        const float fade = level.fadeRatio / c;
        for (int axis = 0; axis < 2; ++axis) {
            const float o = axis == 0 ? level.offset0 : level.offset1;
            // The cells that hold the window's two edges. For b = 100, o = -45 and c = 86.6 they
            // run from -1 to 1.
            const double first = std::floor((-c - o) / b);
            const double last = std::floor((c - o) / b);
            for (double l = first; l <= last; l += 1.0) {
                float u = float(l) * b + o;
                for (unsigned k = k0; k < mSubdivisions; ++k) {
                    // Advances before the window test, so that a skipped line still moves the
                    // position on.
                    u += step;
                    if (std::fabs(u) >= c)
                        continue;
                    // Falls evenly from fadeRatio at the foot point to 0 at the window's edge.
                    const float alpha = std::fabs(c - std::fabs(u)) * fade;
                    if (axis == 0) {
                        // A line is two halves meeting beside the foot point, because alpha varies
                        // only between the ends of a segment: 0 outside, full in the middle.
                        emit(j, changed, {u, -c, u, 0.0f, 0.0f, alpha});
                        emit(j, changed, {u, c, u, 0.0f, 0.0f, alpha});
                    } else {
                        emit(j, changed, {-c, u, 0.0f, u, 0.0f, alpha});
                        emit(j, changed, {c, u, 0.0f, u, 0.0f, alpha});
                    }
                }
            }
        }
    }
    // Fewer lines than before is a change too: the stale tail would stay drawn.
    if (j < mSegments.size()) {
        mSegments.resize(j);
        changed = true;
    }
    return changed;
}

void oxDynamic2DGrid::initGeometryBuffers(const Wm4::Vector3<float>& p)
{
    const size_t n = mSegments.size();
    const int needed = int(2 * n);
    // A quarter more than needed avoids a new buffer for each small growth: 100 segments need 200
    // vertices and get 250.
    const int withHeadroom = needed + needed / 4;
    oxVertexBuffer* vertices = getVertexBuffer();
    if (!vertices || vertices->GetVertexQuantity() < needed || !vertices->GetAttributes().HasColor(0)) {
        oxAttributes layout;
        layout.SetPositionChannels(3);
        layout.SetColorChannels(0, 4);
        vertices = new oxVertexBuffer(layout, withHeadroom);
        vertices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
        setVertexBuffer(vertices);
    }
    oxIndexBuffer* indices = getIndexBuffer();
    if (!indices || indices->GetIndexQuantity() < needed || indices->GetIndexType() != oxIndexBuffer::IBT_32) {
        indices = new oxIndexBuffer(withHeadroom, oxIndexBuffer::IBT_32);
        indices->setResourceState(oxDynamicLoadingResource::DRS_UNCONTROLLED);
        setIndexBuffer(indices);
    }
    const oxAttributes& layout = vertices->GetAttributes();
    const size_t stride = size_t(vertices->GetVertexSizeByte());
    const size_t position = size_t(layout.GetPositionOffsetByte());
    const size_t color = size_t(layout.GetColorOffsetByte(0));
    const Wm4::ColorRGBA& lineColor = getColor();
    for (size_t k = 0; k < n; ++k) {
        const Segment& s = mSegments[k];
        const float ends[2][3] = {{s.start0, s.start1, s.startAlpha}, {s.end0, s.end1, s.endAlpha}};
        for (size_t e = 0; e < 2; ++e) {
            char* at = vertices->getDataByte() + (2 * k + e) * stride;
            const float xyz[3] = {0.0f, p.X() + ends[e][0], p.Y() + ends[e][1]};
            const float rgba[4] = {lineColor.R(), lineColor.G(), lineColor.B(), ends[e][2]};
            std::memcpy(at + position, xyz, sizeof(xyz));
            std::memcpy(at + color, rgba, sizeof(rgba));
        }
    }
    // Entries past the needed ones all point at vertex 0, so the spare pairs become lines of no
    // length.
    int* data = indices->getData();
    for (int i = 0; i < indices->GetIndexQuantity(); ++i)
        data[i] = i < needed ? i : 0;
    // The buffers may have been rewritten in place, so GPU copies would still show the old lines.
    // Without a renderer there is nothing to drop.
    if (oxHardwareRendererInterface* renderer = oxRendererInterface::GetHardwareRenderer()) {
        renderer->deleteGPUData(vertices);
        renderer->deleteGPUData(indices);
    }
}

// The three lookups go straight to oxBaseGeometry, past oxLine.
oxObject* oxDynamic2DGrid::GetObjectByName(const std::string& name)
{
    return oxBaseGeometry::GetObjectByName(name);
}

void oxDynamic2DGrid::GetAllObjectsByName(const std::string& name, std::vector<oxObject*>& objects)
{
    oxBaseGeometry::GetAllObjectsByName(name, objects);
}

oxObject* oxDynamic2DGrid::GetObjectByID(uint32_t id)
{
    return oxBaseGeometry::GetObjectByID(id);
}

} // namespace ox
