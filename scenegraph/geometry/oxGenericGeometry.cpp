/*
 * Builds, streams, compares and clones a mesh whose faces come from a triangle buffer, a quad
 * buffer and a list of strip buffers over one vertex buffer. The factory functions put a one-index
 * placeholder in the triangle or quad slot they do not take and pass everything to a constructor,
 * which stores the buffers before any normals are computed. Normals are summed in the vertex
 * buffer itself over all three kinds of face and normalised at the end. Save, Load and Link each
 * handle the quad buffer first and the strips after it, so a change to that order has to be made
 * in all three.
 */
#include "scenegraph/geometry/oxGenericGeometry.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxLink.h"
#include "scenegraph/geometry/detail/oxVertexView.h"
#include "scenegraph/stream/oxBaseStream.h"

#include <algorithm>
#include <cmath>

namespace ox {

OX_IMPLEMENT_RTTI(oxGenericGeometry, "oxCore.oxGenericGeometry", oxGeometry)
OX_IMPLEMENT_FACTORY(oxGenericGeometry)

using Vec3 = Wm4::Vector3<float>;
using detail::normalisedOrZero;

namespace {

// A kind the geometry does not use: one index, 0.
oxPointer<oxIndexBuffer> unusedKind()
{
    // One index makes no face, since 1 / 3 and 1 / 4 are both 0. The returned pointer lives until
    // the end of the caller's full expression, long enough for the constructor to take its own
    // reference.
    oxPointer<oxIndexBuffer> buffer = new oxIndexBuffer(1, oxIndexBuffer::IBT_32);
    if (buffer->rawData())
        (*buffer)[0] = 0;
    return buffer;
}

// Index i of a buffer, as 32-bit or 16-bit entries.
int indexAt(const oxIndexBuffer& buffer, int i)
{
    return buffer.GetIndexType() == oxIndexBuffer::IBT_32 ? buffer.getData()[i] : int(buffer.GetShortData()[i]);
}

// Interior angle between two unit edges that follow each other round a face. Negating the dot
// product turns the incoming edge to point away from the corner: a square corner has dot 0 and
// gives pi / 2, a straight run has dot 1 and gives pi. The clamp is needed because rounding can
// push the product just past 1, where acos returns NaN.
float cornerAngle(const Vec3& incoming, const Vec3& outgoing)
{
    return std::acos(std::clamp(-incoming.Dot(outgoing), -1.0f, 1.0f));
}

// Sums unit face normals, weighted by corner angle, into the vertices' normals, so that cutting a
// flat face into more triangles does not pull a shared normal towards it. The caller zeroes the
// normals first and normalises them last.
class NormalAccumulator {
public:
    explicit NormalAccumulator(detail::oxVertexView& view) : mView(view) {}

    bool inRange(std::initializer_list<int> corners) const
    {
        // The unsigned comparison rejects negative indices too, as -1 becomes the largest unsigned
        // value. One bad corner drops the whole face before a position is read.
        return std::all_of(corners.begin(), corners.end(),
                           [this](int v) { return unsigned(v) < unsigned(mView.count()); });
    }
    void triangle(int a, int b, int c)
    {
        if (!inRange({a, b, c}))
            return;
        const Vec3 e1 = edge(a, b), e2 = edge(b, c), e3 = edge(c, a);
        // -e3 runs from a to c, so this is the cross product of the two edges leaving a, and its
        // direction follows the winding a, b, c.
        const Vec3 face = normalisedOrZero(e1.Cross(-e3));
        add(a, face * cornerAngle(e3, e1));
        add(b, face * cornerAngle(e1, e2));
        add(c, face * cornerAngle(e2, e3));
    }
    void quad(int a, int b, int c, int d)
    {
        if (!inRange({a, b, c, d}))
            return;
        const Vec3 e1 = edge(a, b), e2 = edge(b, c), e3 = edge(c, d), e4 = edge(d, a);
        // Opposite edges run in opposite directions round the quad, so each difference adds them
        // up. For a unit square the factors are (2, 0, 0) and (0, 2, 0), whose product (0, 0, 4)
        // normalises to (0, 0, 1). A bent quad gets one averaged normal.
        const Vec3 face = normalisedOrZero((e1 - e3).Cross(e2 - e4));
        add(a, face * cornerAngle(e4, e1));
        add(b, face * cornerAngle(e1, e2));
        add(c, face * cornerAngle(e2, e3));
        add(d, face * cornerAngle(e3, e4));
    }

private:
    Vec3 edge(int from, int to) const { return normalisedOrZero(mView.position(to) - mView.position(from)); }
    void add(int v, const Vec3& weighted) { mView.setNormal(v, mView.normal(v) + weighted); }

    detail::oxVertexView& mView;
};

} // namespace

oxGenericGeometry::oxGenericGeometry() = default;

oxGenericGeometry::oxGenericGeometry(oxVertexBuffer* vertices, oxIndexBuffer* triangles, oxIndexBuffer* quads,
                                     const IndexBufferList& strips, bool normals, int)
    : mStrips(strips)
{
    // The vertex and triangle buffers must be in place before initialise, which may compute
    // normals from them.
    setVertexBuffer(vertices);
    setIndexBuffer(triangles);
    editModelBound().computeFromDataBox(vertices);
    initialise(quads, normals);
}

oxGenericGeometry::oxGenericGeometry(oxVertexBuffer* vertices, oxIndexBuffer* triangles, oxIndexBuffer* quads,
                                     const std::vector<oxIndexBuffer*>& strips, bool normals, int)
    : mStrips(strips.begin(), strips.end())
{
    setVertexBuffer(vertices);
    setIndexBuffer(triangles);
    editModelBound().computeFromDataBox(vertices);
    initialise(quads, normals);
}

void oxGenericGeometry::initialise(oxIndexBuffer* quads, bool normals)
{
    mGeometryType = GT_MESH;
    mQuads = quads;
    if (normals)
        oxGenericGeometry::UpdateModelNormals();
}

oxGenericGeometry::~oxGenericGeometry()
{
    mStrips.clear();
    mQuads = nullptr;
}

oxGenericGeometry* oxGenericGeometry::NewTriangles(oxVertexBuffer* vertices, oxIndexBuffer* triangles, bool normals,
                                                   int tangentMode)
{
    return new oxGenericGeometry(vertices, triangles, unusedKind(), IndexBufferList(), normals, tangentMode);
}

oxGenericGeometry* oxGenericGeometry::NewQuads(oxVertexBuffer* vertices, oxIndexBuffer* quads, bool normals,
                                               int tangentMode)
{
    return new oxGenericGeometry(vertices, unusedKind(), quads, IndexBufferList(), normals, tangentMode);
}

oxGenericGeometry* oxGenericGeometry::NewTrianglesAndQuads(oxVertexBuffer* vertices, oxIndexBuffer* triangles,
                                                           oxIndexBuffer* quads, bool normals, int tangentMode)
{
    return new oxGenericGeometry(vertices, triangles, quads, IndexBufferList(), normals, tangentMode);
}

oxGenericGeometry* oxGenericGeometry::NewQuadStrips(oxVertexBuffer* vertices, const IndexBufferList& strips,
                                                    bool normals, int tangentMode)
{
    return new oxGenericGeometry(vertices, unusedKind(), unusedKind(), strips, normals, tangentMode);
}

int oxGenericGeometry::GetQuadQuantity() const
{
    return mQuads ? mQuads->GetIndexQuantity() / 4 : 0;
}

bool oxGenericGeometry::GetQuad(int index, int& v0, int& v1, int& v2, int& v3) const
{
    // The 64-bit product keeps a large index from overflowing. With 8 indices, quad 1 ends at
    // index 7 and passes, while quad 2 would end at 11 and fails. On failure the outputs keep
    // their old values.
    if (!mQuads || !mQuads->rawData() || index < 0 || int64_t(index) * 4 + 3 >= mQuads->GetIndexQuantity())
        return false;
    v0 = indexAt(*mQuads, 4 * index);
    v1 = indexAt(*mQuads, 4 * index + 1);
    v2 = indexAt(*mQuads, 4 * index + 2);
    v3 = indexAt(*mQuads, 4 * index + 3);
    return true;
}

void oxGenericGeometry::UpdateModelNormals()
{
    detail::oxVertexView view(getVertexBuffer());
    if (!view.valid() || !view.hasNormal())
        return;
    const Vec3 zero(0.0f, 0.0f, 0.0f);
    // Old normals must go first, because the accumulator adds to whatever is stored.
    for (int i = 0; i < view.count(); ++i)
        view.setNormal(i, zero);
    NormalAccumulator normals(view);
    if (const oxIndexBuffer* triangles = getIndexBuffer(); triangles && triangles->rawData())
        for (int t = 0; t < triangles->GetIndexQuantity() / 3; ++t)
            normals.triangle(indexAt(*triangles, 3 * t), indexAt(*triangles, 3 * t + 1),
                             indexAt(*triangles, 3 * t + 2));
    int a = 0, b = 0, c = 0, d = 0;
    for (int q = 0; q < GetQuadQuantity(); ++q)
        if (GetQuad(q, a, b, c, d))
            normals.quad(a, b, c, d);
    for (const oxPointer<oxIndexBuffer>& strip : mStrips) {
        if (!strip || !strip->rawData())
            continue;
        const int n = strip->GetIndexQuantity();
        if (n <= 3)
            continue;
        // Each quad shares two indices with the one before, so 6 indices give (6 - 2) / 2 = 2
        // quads: entries 0, 1, 3, 2 and then 2, 3, 5, 4. The last two are swapped to walk round
        // the outline instead of crossing it. An odd last index is left out.
        for (int l = 0; l < (n - 2) / 2; ++l)
            normals.quad(indexAt(*strip, 2 * l), indexAt(*strip, 2 * l + 1), indexAt(*strip, 2 * l + 3),
                         indexAt(*strip, 2 * l + 2));
    }
    for (int i = 0; i < view.count(); ++i)
        view.setNormal(i, normalisedOrZero(view.normal(i)));
}

void oxGenericGeometry::Save(oxBaseStream& stream) const
{
    oxGeometry::Save(stream);
    stream.Write(static_cast<const oxRttiInterface*>(mQuads.get()));
    stream.Write(int32_t(mStrips.size()));
    for (const oxPointer<oxIndexBuffer>& strip : mStrips)
        stream.Write(static_cast<const oxRttiInterface*>(strip.get()));
}

int64_t oxGenericGeometry::GetDiskUsed(const oxBaseStream& stream) const
{
    // Must match Save: 8 bytes for the quad id, 4 for the count and 8 for each strip id.
    return oxGeometry::GetDiskUsed(stream) + 12 + 8 * int64_t(mStrips.size());
}

void oxGenericGeometry::Load(oxBaseStream& stream, oxLink* link)
{
    oxGeometry::Load(stream, link);
    oxRttiInterface* id = nullptr;
    stream.Read(id);
    stream.addObjectReference(link, id);
    int32_t count = 0;
    stream.Read(count);
    // A negative count, or one whose 8-byte ids would not fit in the rest of the stream, is taken
    // as no strips, before it can size the list.
    if (count < 0 || !stream.CheckRemaining(count, 8))
        count = 0;
    mStrips.assign(size_t(count), oxPointer<oxIndexBuffer>());
    for (int32_t i = 0; i < count; ++i) {
        stream.Read(id);
        stream.addObjectReference(link, id);
    }
}

void oxGenericGeometry::Link(oxBaseStream& stream, oxLink* link)
{
    oxBaseGeometry::Link(stream, link);
    // References resolve in the order Load recorded them. Load has already sized the strip list,
    // so this loop asks for as many as were recorded.
    mQuads = stream.ResolveLink<oxIndexBuffer>(link);
    for (oxPointer<oxIndexBuffer>& strip : mStrips)
        strip = stream.ResolveLink<oxIndexBuffer>(link);
}

bool oxGenericGeometry::Register(oxBaseStream& stream) const
{
    if (!oxGeometry::Register(stream))
        return false;
    if (mQuads)
        mQuads->Register(stream);
    for (const oxPointer<oxIndexBuffer>& strip : mStrips)
        if (strip)
            strip->Register(stream);
    return true;
}

bool oxGenericGeometry::Equals(const oxRttiInterface* other) const
{
    return other && other->IsDerived(TYPE) && oxTriMesh::Equals(other) &&
           mStrips.size() == static_cast<const oxGenericGeometry*>(other)->mStrips.size();
}

bool oxGenericGeometry::Clone(oxRttiInterface*& target) const
{
    if (!target)
        target = new oxGenericGeometry;
    else if (!target->IsDerived(TYPE))
        return false;
    // The target is not null here, so the base class copies into it and does not create a plain
    // oxGeometry.
    if (!oxGeometry::Clone(target))
        return false;
    auto* geometry = static_cast<oxGenericGeometry*>(target);
    if (geometry == this)
        return true;
    // The quads and strips are shared, like the other buffers, so that the
    // clone draws and computes the same mesh.
    geometry->mQuads = mQuads.get();
    geometry->mStrips = mStrips;
    return true;
}

} // namespace ox
