#include "meshlib/dualoctree/oxOctreeMesher.h"

#include <cmath>

namespace ox {

tOctreeMesherProcessingFunctor::tOctreeMesherProcessingFunctor(tMesherContext& context,
                                                               const oxDualOctree::oxPotentialFieldInterface& field)
    : mContext(context),
      mField(field),
      mOffset(context.octree().getOffset()),
      mHalfExtent(context.octree().getHalfExtent()),
      mTimers{oxTimer(true), oxTimer(true), oxTimer(true)},
      mInside(kBatchCapacity),
      mOutside(kBatchCapacity),
      mLocal(kBatchCapacity),
      mWorld(kBatchCapacity),
      mGradients(kBatchCapacity),
      mInsideValues(kBatchCapacity),
      mOutsideValues(kBatchCapacity),
      mSampled(kBatchCapacity),
      mBatchGradients(kBatchCapacity),
      mBatchValues(kBatchCapacity)
{}

bool tOctreeMesherProcessingFunctor::processVoxel(const T& q)
{
    if (!isLeaf(q))
        return true;
    processLeaf(q);
    return false;
}

bool tOctreeMesherProcessingFunctor::processFaceAxis(unsigned axis, const T& lo, const T& hi)
{
    if (!isLeaf(lo) || !isLeaf(hi))
        return true;
    // The face belongs to the finer leaf; on equal levels to the upper one.
    if (hi.key.level < lo.key.level)
        processFace(lo, 2 * axis + 1);
    else
        processFace(hi, 2 * axis);
    return false;
}

bool tOctreeMesherProcessingFunctor::processEdgeX(const T& q0, const T& q1, const T& q2, const T& q3)
{
    if (!isLeaf(q0) || !isLeaf(q1) || !isLeaf(q2) || !isLeaf(q3))
        return true;
    tetrahedrizeEdgeX(q0, q1, q2, q3);
    return false;
}

bool tOctreeMesherProcessingFunctor::processEdgeY(const T& q0, const T& q1, const T& q2, const T& q3)
{
    if (!isLeaf(q0) || !isLeaf(q1) || !isLeaf(q2) || !isLeaf(q3))
        return true;
    tetrahedrizeEdgeY(q0, q1, q2, q3);
    return false;
}

bool tOctreeMesherProcessingFunctor::processEdgeZ(const T& q0, const T& q1, const T& q2, const T& q3)
{
    if (!isLeaf(q0) || !isLeaf(q1) || !isLeaf(q2) || !isLeaf(q3))
        return true;
    tetrahedrizeEdgeZ(q0, q1, q2, q3);
    return false;
}

void tOctreeMesherProcessingFunctor::tetrahedrizeEdge(unsigned axis, const T& m0, const T& m1, const T& m2, const T& m3)
{
    mTimers[0].snapTime();
    const T* m[4] = {&m0, &m1, &m2, &m3};
    const tVertexRecord* c[4];
    for (unsigned i = 0; i < 4; ++i)
        c[i] = m[i]->node->getLeafData();
    unsigned d = 0;
    for (unsigned i = 1; i < 4; ++i)
        if (m[i]->key.level > m[d]->key.level)
            d = i;
    const unsigned u = axis == 0 ? 1u : 0u;
    const unsigned v = axis == 2 ? 1u : 2u;
    const unsigned su = 1u - (d & 1u), sv = 1u - ((d >> 1) & 1u);
    const unsigned low = (su << u) | (sv << v);
    const tVertexKey& dk = m[d]->key;
    const tVertexRecord* K = mContext.cornerRecord(tMetaNodeCommon::cornerKey(dk, low));
    const tVertexRecord* L = mContext.cornerRecord(tMetaNodeCommon::cornerKey(dk, low | (1u << axis)));
    const tVertexRecord* E = mContext.vertexRecord(tMetaNodeCommon::edgeMidpointKey(dk, axis * 4u + (su | (sv << 1))));

    tEdge edges[40];
    unsigned count = 0;
    edges[count++] = {K, E};
    edges[count++] = {E, L};

    // Per face pair: its two leaves, and the centroids X, Y of the tetrahedra
    // (K, E, F, X), (K, E, F, Y) swapped, (L, E, F, Y), (L, E, F, X) swapped.
    static constexpr unsigned kPairs[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
    static constexpr unsigned kXY[4][2] = {{0, 1}, {3, 2}, {2, 0}, {1, 3}};
    for (unsigned p = 0; p < 4; ++p) {
        const unsigned ia = kPairs[p][0], ib = kPairs[p][1];
        if (!c[ia] || !c[ib] || c[ia] == c[ib])
            continue;
        if (m[ia]->key.level < 1 && m[ib]->key.level < 1)
            continue;
        const unsigned across = p < 2 ? u : v;
        const bool firstDeeper = m[ia]->key.level > m[ib]->key.level;
        const tVertexKey fk = firstDeeper ? tMetaNodeCommon::faceCentreKey(m[ia]->key, 2 * across + 1)
                                          : tMetaNodeCommon::faceCentreKey(m[ib]->key, 2 * across);
        const tVertexRecord* F = mContext.vertexRecord(fk);
        const tVertexRecord* X = c[kXY[p][0]];
        const tVertexRecord* Y = c[kXY[p][1]];
        if (axis == 2 && p == 0) {
            mContext.polygoniseTetrahedron(K, E, F, c[0], false);
            mContext.polygoniseTetrahedron(K, E, c[1], F, false);
            mContext.polygoniseTetrahedron(E, L, F, c[0], false);
            mContext.polygoniseTetrahedron(E, L, c[1], F, false);
        } else {
            // Along y the (x, z) frame turns the other way: the ends swap.
            const tVertexRecord* first = axis == 1 ? L : K;
            const tVertexRecord* second = axis == 1 ? K : L;
            mContext.polygoniseTetrahedron(first, E, F, X, false);
            mContext.polygoniseTetrahedron(first, E, F, Y, true);
            mContext.polygoniseTetrahedron(second, E, F, Y, false);
            mContext.polygoniseTetrahedron(second, E, F, X, true);
        }
        edges[count++] = {K, F};
        edges[count++] = {L, F};
        edges[count++] = {E, F};
        edges[count++] = {c[ia], F};
        edges[count++] = {c[ib], F};
    }
    const bool use[4] = {m0.key.level >= 1, m1.key.level >= 1 && c[1] != c[0], m2.key.level >= 1 && c[2] != c[0],
                         m3.key.level >= 1 && c[3] != c[1] && c[3] != c[2]};
    for (unsigned i = 0; i < 4; ++i) {
        if (!use[i] || !c[i])
            continue;
        edges[count++] = {K, c[i]};
        edges[count++] = {L, c[i]};
        edges[count++] = {E, c[i]};
    }
    queueEdgeSurfacePoints(edges, count);
    mDurations[0] += double(mTimers[0].getElapsedMs());
}

tOctreeMesherProcessingFunctor::~tOctreeMesherProcessingFunctor()
{
    flushEdgeSurfacePoints();
}

void tOctreeMesherProcessingFunctor::computeEdgeSurfacePoints(const tEdge* edges, unsigned count)
{
    queueEdgeSurfacePoints(edges, count);
    flushEdgeSurfacePoints();
}

void tOctreeMesherProcessingFunctor::queueEdgeSurfacePoints(const tEdge* edges, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        const tVertexRecord* a = edges[i].first;
        const tVertexRecord* b = edges[i].second;
        if ((a->value < 0.0f) == (b->value < 0.0f))
            continue;
        auto it = mContext.edgeTable().find(tEdgeKey(a, b));
        // An edge no tetrahedron used has no crossing to hold a point; an
        // edge listed again (here or by an earlier octree edge) has one.
        if (it == mContext.edgeTable().end() || it.value().second)
            continue;
        if (mPending == kBatchCapacity)
            refinePending();
        const tVertexRecord* in = a->value < 0.0f ? a : b;
        const tVertexRecord* out = a->value < 0.0f ? b : a;
        mInside.set(mPending, in->position);
        mOutside.set(mPending, out->position);
        mInsideValues[mPending] = in->value;
        mOutsideValues[mPending] = out->value;
        mPendingBox.selfExpand(in->position);
        mPendingBox.selfExpand(out->position);
        // Created now, filled by the flush: nothing reads it before.
        auto* meta = new tEdgeMetaData;
        it.value().second = meta;
        mPendingMeta[mPending++] = meta;
    }
}

void tOctreeMesherProcessingFunctor::flushEdgeSurfacePoints()
{
    if (mPending == 0)
        return;
    // Counted as edge processing wherever it runs.
    const oxTimer timer(true);
    refinePending();
    mDurations[0] += double(timer.getElapsedMs());
}

void tOctreeMesherProcessingFunctor::refinePending()
{
    refineCrossingEdgeBatch(mPending, mPendingBox);
    for (unsigned i = 0; i < mPending; ++i) {
        tEdgeMetaData* meta = mPendingMeta[i];
        meta->position = mLocal.get(i);
        meta->gradient = mGradients.get(i);
        meta->potential = mSampled[i];
    }
    mPending = 0;
    mPendingBox = oxBBox();
}

void tOctreeMesherProcessingFunctor::refineCrossingEdgeBatch(unsigned count, const oxBBox& box)
{
    const float h = mHalfExtent;
    const oxBBox world = oxBBox::Make(box.getMinPoint() * h + mOffset, box.getMaxPoint() * h + mOffset);
    // An entry is done once its point's value is within a small part of the
    // value change along its edge: the position is then as exact as a float
    // holds it on a cell edge, and every further step would cost a sample.
    float tolerance[kBatchCapacity];
    float f[kBatchCapacity];
    unsigned active = 0;
    for (unsigned i = 0; i < count; ++i) {
        tolerance[i] = kRootTolerance * (mOutsideValues[i] - mInsideValues[i]);
        mActive[active++] = i;
    }
    // Samples the world points of the active entries (in mWorld, in the
    // order of mActive) into mBatchValues and mBatchGradients.
    auto sampleActive = [&]() {
        mField.multisamplePotentialAndGradient(mWorld, active, world, mBatchValues.data, mBatchGradients);
    };
    // Keeps p as the entry's result and moves the bracket end on p's side
    // there; the entry leaves the batch once p is close enough.
    auto accept = [&](unsigned k, unsigned i, const Wm4::Vector3<float>& p, float fp) {
        mLocal.set(i, p);
        mGradients.set(i, mBatchGradients.get(k));
        mSampled[i] = fp;
        if (fp < 0.0f) {
            mInside.set(i, p);
            mInsideValues[i] = fp;
        } else {
            mOutside.set(i, p);
            mOutsideValues[i] = fp;
        }
        return std::fabs(fp) <= tolerance[i];
    };
    // The first point interpolates the ends' values: on a field that changes
    // linearly along the edge it is the root, and near the offset surface the
    // distance field is close to that.
    for (unsigned k = 0; k < active; ++k) {
        const unsigned i = mActive[k];
        // An end without a finite value gives no slope: that edge starts at
        // its midpoint and, with no tolerance, takes every step as before.
        float t = 0.5f;
        if (std::isfinite(tolerance[i]))
            t = mInsideValues[i] / (mInsideValues[i] - mOutsideValues[i]);
        else
            tolerance[i] = 0.0f;
        const Wm4::Vector3<float> in = mInside.get(i);
        const Wm4::Vector3<float> p = in + (mOutside.get(i) - in) * t;
        mLocal.set(i, p);
        mWorld.set(k, p * h + mOffset);
    }
    sampleActive();
    unsigned left = 0;
    for (unsigned k = 0; k < active; ++k) {
        const unsigned i = mActive[k];
        if (!accept(k, i, mLocal.get(i), mBatchValues[k] / h))
            mActive[left++] = i;
    }
    active = left;
    // Ridders' steps for the others.
    for (int step = 0; step < 6 && active > 0; ++step) {
        for (unsigned k = 0; k < active; ++k) {
            const unsigned i = mActive[k];
            mWorld.set(k, (mInside.get(i) + mOutside.get(i)) * 0.5f * h + mOffset);
        }
        sampleActive();
        left = 0;
        for (unsigned k = 0; k < active; ++k) {
            const unsigned i = mActive[k];
            const Wm4::Vector3<float> m = (mInside.get(i) + mOutside.get(i)) * 0.5f;
            f[i] = mBatchValues[k] / h;
            const float s = f[i] * f[i] - mOutsideValues[i] * mInsideValues[i];
            if (s < 1e-10f) {
                // The search ends at the midpoint, already sampled.
                accept(k, i, m, f[i]);
                continue;
            }
            mLocal.set(i, m + (mInside.get(i) - m) * (f[i] / std::sqrt(s)));
            mActive[left] = i;
            mWorld.set(left++, mLocal.get(i) * h + mOffset);
        }
        active = left;
        if (active == 0)
            break;
        sampleActive();
        left = 0;
        for (unsigned k = 0; k < active; ++k) {
            const unsigned i = mActive[k];
            const float fp = mBatchValues[k] / h;
            // As in refineAlongSegment: the midpoint joins the bracket when
            // the sign changes between it and p.
            const Wm4::Vector3<float> m = (mInside.get(i) + mOutside.get(i)) * 0.5f;
            if ((f[i] < 0.0f) != (fp < 0.0f)) {
                if (fp < 0.0f) {
                    mOutside.set(i, m);
                    mOutsideValues[i] = f[i];
                } else {
                    mInside.set(i, m);
                    mInsideValues[i] = f[i];
                }
            }
            if (!accept(k, i, mLocal.get(i), fp))
                mActive[left++] = i;
        }
        active = left;
    }
}

float tOctreeMesherProcessingFunctor::sampleAt(const Wm4::Vector3<float>& p) const
{
    Wm4::Vector3<float> g;
    return mField.samplePotentialAndGradient(mOffset + p * mHalfExtent, g) / mHalfExtent;
}

const Wm4::Vector3<float>* tOctreeMesherProcessingFunctor::placeVertex(const tSurfacePoint& point)
{
    mContext.vertices.push_back(point.position);
    return &mContext.vertices.back();
}

} // namespace ox
