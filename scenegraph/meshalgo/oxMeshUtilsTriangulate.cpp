// Polygon triangulation: ear clipping in the polygon's best-fit plane, with
// self-crossing outlines split at their first crossing and self-touching ones
// at the touching corner.
#include "scenegraph/meshalgo/oxMeshUtils.h"

#include "scenegraph/buffers/oxVertexBuffer.h"
#include "platform/wm4/Wm4Eigen.h"
#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace ox {

namespace {

using Wm4::Vector2;
using Wm4::Vector3;

// Turning angles below this (radians) count as straight.
constexpr float kCollinearAngle = 0.001f;

// One bit per polygon position; polygons of up to 64 corners keep it in one
// word without touching the heap.
class oxPositionBits {
public:
    explicit oxPositionBits(unsigned count) : mCount(count)
    {
        const unsigned words = (count + 63) / 64;
        if (words > 1) {
            mHeap.assign(words, 0);
            mWords = mHeap.data();
        }
        mWordCount = std::max(words, 1u);
    }
    oxPositionBits(const oxPositionBits&) = delete;
    oxPositionBits& operator=(const oxPositionBits&) = delete;

    bool test(unsigned k) const { return (mWords[k >> 6] >> (k & 63)) & 1u; }
    void set(unsigned k) { mWords[k >> 6] |= uint64_t(1) << (k & 63); }
    void reset(unsigned k) { mWords[k >> 6] &= ~(uint64_t(1) << (k & 63)); }
    void flip(unsigned k) { mWords[k >> 6] ^= uint64_t(1) << (k & 63); }
    void setAll()
    {
        std::fill(mWords, mWords + mWordCount, ~uint64_t(0));
        if (const unsigned tail = mCount & 63)
            mWords[mWordCount - 1] = (uint64_t(1) << tail) - 1;
    }
    void clearAll() { std::fill(mWords, mWords + mWordCount, uint64_t(0)); }
    unsigned wordCount() const { return mWordCount; }
    uint64_t word(unsigned w) const { return mWords[w]; }

    // Highest set position below k, else the highest overall.
    unsigned prev(unsigned k) const
    {
        if (k > 0) {
            const unsigned below = k - 1;
            unsigned w = below >> 6;
            uint64_t bits = mWords[w] & (~uint64_t(0) >> (63 - (below & 63)));
            for (;;) {
                if (bits)
                    return w * 64 + 63 - unsigned(std::countl_zero(bits));
                if (w == 0)
                    break;
                bits = mWords[--w];
            }
        }
        return highest();
    }
    // Lowest set position above k, else the lowest overall.
    unsigned next(unsigned k) const
    {
        const unsigned above = k + 1;
        if (above < mCount) {
            unsigned w = above >> 6;
            uint64_t bits = mWords[w] & (~uint64_t(0) << (above & 63));
            for (;;) {
                if (bits)
                    return w * 64 + unsigned(std::countr_zero(bits));
                if (++w == mWordCount)
                    break;
                bits = mWords[w];
            }
        }
        return lowest();
    }

private:
    unsigned highest() const
    {
        for (unsigned w = mWordCount; w-- > 0;)
            if (mWords[w])
                return w * 64 + 63 - unsigned(std::countl_zero(mWords[w]));
        return 0;
    }
    unsigned lowest() const
    {
        for (unsigned w = 0; w < mWordCount; ++w)
            if (mWords[w])
                return w * 64 + unsigned(std::countr_zero(mWords[w]));
        return 0;
    }

    unsigned mCount;
    unsigned mWordCount = 1;
    uint64_t mInline = 0;
    uint64_t* mWords = &mInline;
    std::vector<uint64_t> mHeap;
};

float cross(const Vector2<float>& a, const Vector2<float>& b)
{
    return a.X() * b.Y() - a.Y() * b.X();
}

float turningAngle(const Vector2<float>& from, const Vector2<float>& at, const Vector2<float>& to)
{
    const Vector2<float> e1 = at - from;
    const Vector2<float> e2 = to - at;
    return std::atan2(cross(e1, e2), e1.Dot(e2));
}

// Strictly left of the directed line a -> b.
bool strictlyLeft(const Vector2<float>& a, const Vector2<float>& b, const Vector2<float>& p)
{
    return cross(b - a, p - a) > 0.0f;
}

// An outline cut where it touches itself: its two loops, as positions in
// outline order, and the triangles of no area that make up the count.
struct oxTouchingCut {
    std::vector<unsigned> first;
    std::vector<unsigned> second;
    std::vector<std::array<unsigned, 3>> pinch;
};

// A part still to cut: corner positions (indices into the local point list)
// and the first output triangle it writes.
struct oxTriangulationTask {
    std::vector<int> corners;
    size_t firstTriangle;
};

class oxPolygonTriangulator {
public:
    oxPolygonTriangulator(const std::vector<Vector3<float>>& points, int* output) : mPoints(points), mOutput(output)
    {
        fitPlane();
    }

    // Cuts the corners 0 .. n-1 of the point list; the output holds local
    // corner numbers. Parts of a split outline are cut depth first, as a
    // recursion would, so that a flip of the frame in one part holds for
    // the parts cut after it; the explicit stack keeps a long damaged
    // outline from exhausting the call stack.
    bool run()
    {
        std::vector<int> all(mPoints.size());
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = int(i);
        std::vector<oxTriangulationTask> pending;
        pending.push_back({std::move(all), 0});
        bool first = true;
        bool simple = false;
        while (!pending.empty()) {
            oxTriangulationTask task = std::move(pending.back());
            pending.pop_back();
            const bool result = step(task, pending);
            if (first)
                simple = result;
            first = false;
        }
        return simple;
    }

private:
    void fitPlane()
    {
        const size_t n = mPoints.size();
        Vector3<float> sum(0.0f, 0.0f, 0.0f);
        for (const Vector3<float>& p : mPoints)
            sum += p;
        mCentre = sum / float(n);
        Wm4::Matrix3<float> covariance(false);
        for (const Vector3<float>& point : mPoints) {
            const Vector3<float> d = point - mCentre;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    covariance[r][c] += d[r] * d[c];
        }
        Wm4::Eigen<float> eigen(covariance);
        eigen.IncrSortEigenStuff3();
        // The two directions of largest spread span the plane.
        mU = eigen.GetEigenvector3(1);
        mV = eigen.GetEigenvector3(2);
    }

    Vector2<float> project(int corner) const
    {
        const Vector3<float> d = mPoints[size_t(corner)] - mCentre;
        return Vector2<float>(mU.Dot(d), mV.Dot(d));
    }

    void writeTriangle(size_t triangle, int a, int b, int c)
    {
        mOutput[3 * triangle] = a;
        mOutput[3 * triangle + 1] = b;
        mOutput[3 * triangle + 2] = c;
    }

    // One part: classify, then clip it, or split it at its first crossing
    // and queue the two sides.
    bool step(oxTriangulationTask& task, std::vector<oxTriangulationTask>& pending)
    {
        const std::vector<int>& corners = task.corners;
        const unsigned n = unsigned(corners.size());
        std::vector<Vector2<float>> plane(n);
        for (unsigned k = 0; k < n; ++k)
            plane[k] = project(corners[k]);

        oxPositionBits remaining(n);
        oxPositionBits nonConvex(n);
        oxPositionBits collinear(n);
        double angleSum = 0.0;
        for (unsigned k = 0; k < n; ++k) {
            const float angle = turningAngle(plane[(k + n - 1) % n], plane[k], plane[(k + 1) % n]);
            if (std::fabs(angle) < kCollinearAngle) {
                nonConvex.set(k);
                collinear.set(k);
            } else if (angle <= 0.0f) {
                nonConvex.set(k);
            }
            angleSum += double(angle);
        }
        if (angleSum < 0.0) {
            // Run the outline counter-clockwise: the flip of the frame holds
            // for the rest of the polygon.
            mU = -mU;
            angleSum = -angleSum;
            for (unsigned k = 0; k < n; ++k) {
                plane[k].X() = -plane[k].X();
                if (!collinear.test(k))
                    nonConvex.flip(k);
            }
        }
        remaining.setAll();
        // Compared as a floating value: a non-finite sum must not reach an
        // integer conversion.
        const bool simple = std::trunc(angleSum / (2.0 * std::numbers::pi) + 0.5) == 1.0;

        oxTouchingCut cut;
        if (simple && findTouching(plane, nonConvex, cut)) {
            splitAtTouching(corners, cut, task.firstTriangle, pending);
            return simple;
        }
        unsigned crossA = 0;
        unsigned crossB = 0;
        if (simple || !findCrossing(plane, crossA, crossB)) {
            clipEars(corners, plane, remaining, nonConvex, task.firstTriangle);
            return simple;
        }
        split(corners, crossA, crossB, task.firstTriangle, pending);
        return false;
    }

    // First pair of non-adjacent edges that cross: edge a runs from corner
    // i - 1 to i, edge b from j - 1 to j.
    static bool findCrossing(const std::vector<Vector2<float>>& plane, unsigned& iOut, unsigned& jOut)
    {
        const unsigned n = unsigned(plane.size());
        for (unsigned i = 0; i + 1 < n; ++i) {
            const Vector2<float>& a0 = plane[(i + n - 1) % n];
            const Vector2<float>& a1 = plane[i];
            const Vector2<float> aDir = a1 - a0;
            const float aLength = aDir.Length();
            const unsigned last = i == 0 ? n - 2 : n - 1;
            for (unsigned j = i + 2; j <= last; ++j) {
                const Vector2<float>& b0 = plane[j - 1];
                const Vector2<float>& b1 = plane[j];
                const Vector2<float> bDir = b1 - b0;
                if (cross(aDir, b0 - a0) * cross(aDir, b1 - a0) > 0.0f)
                    continue;
                if (cross(bDir, a0 - b0) * cross(bDir, a1 - b0) > 0.0f)
                    continue;
                // Collinear edges pass the sign tests; they cross only when
                // they overlap.
                const float spread = std::max(std::max((a0 - b0).Length(), (a0 - b1).Length()),
                                              std::max((a1 - b0).Length(), (a1 - b1).Length()));
                if (aLength + bDir.Length() < spread)
                    continue;
                iOut = i;
                jOut = j;
                return true;
            }
        }
        return false;
    }

    // Twice the signed area of the outline through the given positions.
    static double doubleArea(const std::vector<Vector2<float>>& plane, const std::vector<unsigned>& positions)
    {
        double sum = 0.0;
        for (size_t k = 0; k < positions.size(); ++k) {
            const Vector2<float>& a = plane[positions[k]];
            const Vector2<float>& b = plane[positions[(k + 1) % positions.size()]];
            sum += double(a.X()) * double(b.Y()) - double(b.X()) * double(a.Y());
        }
        return sum;
    }

    // The loops of an outline of n corners cut at corner t, which lies on
    // the edge from corner s to s + 1: t, s + 1, ..., t - 1 and t, t + 1,
    // ..., s. When t lies on corner s itself, s would close the second loop
    // with an edge of no length and is left out of it.
    static void touchingLoops(unsigned n, unsigned t, unsigned s, bool onCorner, oxTouchingCut& cut)
    {
        const unsigned next = (s + 1) % n;
        cut.first.assign(1, t);
        for (unsigned k = next; k != t; k = (k + 1) % n)
            cut.first.push_back(k);
        cut.second.clear();
        for (unsigned k = t, end = onCorner ? s : next; k != end; k = (k + 1) % n)
            cut.second.push_back(k);
        cut.pinch.assign(1, {s, next, t});
        if (onCorner)
            cut.pinch.push_back({(s + n - 1) % n, s, t});
    }

    // An outline that turns once may still touch itself: a reflex or straight
    // corner lying on another edge or on another corner. The ear test sees
    // nothing blocking there and cuts triangles across the pinch, so such an
    // outline is cut at the touching corner into its two loops, as a crossing
    // outline is cut at its crossing. Only a cut into two loops that both run
    // counter-clockwise is taken: a loop running the other way is a hole
    // reached through a bridge of doubled edges, which the ears handle.
    static bool findTouching(const std::vector<Vector2<float>>& plane, const oxPositionBits& nonConvex,
                             oxTouchingCut& cut)
    {
        const unsigned n = unsigned(plane.size());
        if (n < 5)
            return false;
        Vector2<float> low = plane[0];
        Vector2<float> high = plane[0];
        for (const Vector2<float>& p : plane) {
            low = Vector2<float>(std::min(low.X(), p.X()), std::min(low.Y(), p.Y()));
            high = Vector2<float>(std::max(high.X(), p.X()), std::max(high.Y(), p.Y()));
        }
        // What the projection may round away: closer than this is touching.
        const float tolerance = 1e-5f * (high - low).Length();
        const float tolerance2 = tolerance * tolerance;
        for (unsigned w = 0; w < nonConvex.wordCount(); ++w) {
            uint64_t bits = nonConvex.word(w);
            while (bits) {
                const unsigned t = w * 64 + unsigned(std::countr_zero(bits));
                bits &= bits - 1;
                const Vector2<float>& point = plane[t];
                for (unsigned s = 0; s < n; ++s) {
                    const unsigned next = (s + 1) % n;
                    if (s == t || next == t)
                        continue;
                    const Vector2<float> fromStart = point - plane[s];
                    const bool onCorner = fromStart.SquaredLength() <= tolerance2;
                    if (onCorner) {
                        // A neighbour in the same place is an edge of no
                        // length, not a touch.
                        if ((t + 1) % n == s)
                            continue;
                    } else {
                        // The end of an edge is the start of the next one.
                        if ((point - plane[next]).SquaredLength() <= tolerance2)
                            continue;
                        const Vector2<float> edge = plane[next] - plane[s];
                        const float length2 = edge.SquaredLength();
                        const float along = fromStart.Dot(edge);
                        const float across = cross(edge, fromStart);
                        if (!(along > 0.0f && along < length2) || across * across > tolerance2 * length2)
                            continue;
                    }
                    touchingLoops(n, t, s, onCorner, cut);
                    if (cut.first.size() >= 3 && cut.second.size() >= 3 && doubleArea(plane, cut.first) > 0.0 &&
                        doubleArea(plane, cut.second) > 0.0)
                        return true;
                }
            }
        }
        return false;
    }

    // Queues the two loops of a touching outline, the first to be cut first,
    // and writes the pinch triangles after them.
    void splitAtTouching(const std::vector<int>& corners, const oxTouchingCut& cut, size_t firstTriangle,
                         std::vector<oxTriangulationTask>& pending)
    {
        auto cornersOf = [&](const std::vector<unsigned>& positions) {
            std::vector<int> loop(positions.size());
            for (size_t k = 0; k < positions.size(); ++k)
                loop[k] = corners[positions[k]];
            return loop;
        };
        const size_t secondTriangle = firstTriangle + cut.first.size() - 2;
        size_t pinchTriangle = secondTriangle + cut.second.size() - 2;
        for (const std::array<unsigned, 3>& triangle : cut.pinch)
            writeTriangle(pinchTriangle++, corners[triangle[0]], corners[triangle[1]], corners[triangle[2]]);
        pending.push_back({cornersOf(cut.second), secondTriangle});
        pending.push_back({cornersOf(cut.first), firstTriangle});
    }

    // Rotates the list to start at corner i, queues the part before the
    // second crossing edge and the part from it on, and closes the
    // quadrilateral of the two crossing edges with the last two triangles.
    void split(const std::vector<int>& corners, unsigned i, unsigned j, size_t firstTriangle,
               std::vector<oxTriangulationTask>& pending)
    {
        const unsigned n = unsigned(corners.size());
        std::vector<int> rotated(n);
        for (unsigned k = 0; k < n; ++k)
            rotated[k] = corners[(i + k) % n];
        const unsigned m = j - i;
        const size_t quad = firstTriangle + n - 4;
        writeTriangle(quad, rotated[n - 1], rotated[0], rotated[m - 1]);
        writeTriangle(quad + 1, rotated[m - 1], rotated[m], rotated[n - 1]);
        // Pushed second first, so that the first part is cut first.
        if (n - m > 2)
            pending.push_back({std::vector<int>(rotated.begin() + m, rotated.end()), firstTriangle + m - 2});
        if (m > 2)
            pending.push_back({std::vector<int>(rotated.begin(), rotated.begin() + m), firstTriangle});
    }

    // Ear test of corner a against its remaining neighbours p and q. A
    // passing test marks the neighbours as they will be once a is cut off.
    bool isEar(unsigned a, const std::vector<Vector2<float>>& plane, const oxPositionBits& remaining,
               oxPositionBits& nonConvex) const
    {
        if (nonConvex.test(a))
            return false;
        const unsigned p = remaining.prev(a);
        const unsigned q = remaining.next(a);
        const Vector2<float>& pp = plane[p];
        const Vector2<float>& ap = plane[a];
        const Vector2<float>& qp = plane[q];
        // Only reflex or straight corners can lie inside a convex corner's triangle.
        for (unsigned w = 0; w < nonConvex.wordCount(); ++w) {
            uint64_t bits = nonConvex.word(w) & remaining.word(w);
            while (bits) {
                const unsigned k = w * 64 + unsigned(std::countr_zero(bits));
                bits &= bits - 1;
                if (k == p || k == q)
                    continue;
                const Vector2<float>& kp = plane[k];
                if (strictlyLeft(pp, ap, kp) && strictlyLeft(ap, qp, kp) && cross(pp - qp, kp - qp) >= 0.0f)
                    return false;
            }
        }
        if (nonConvex.test(p) && turningAngle(plane[remaining.prev(p)], pp, qp) > kCollinearAngle)
            nonConvex.reset(p);
        if (nonConvex.test(q) && turningAngle(pp, qp, plane[remaining.next(q)]) > kCollinearAngle)
            nonConvex.reset(q);
        return true;
    }

    // A forward pass clips ears with one step of backtracking; corner 0 is
    // never tested, and whatever the pass leaves is closed as a fan around it.
    void clipEars(const std::vector<int>& corners, const std::vector<Vector2<float>>& plane, oxPositionBits& remaining,
                  oxPositionBits& nonConvex, size_t firstTriangle)
    {
        const size_t n = corners.size();
        size_t t = 0;
        unsigned b = 2;
        unsigned a = remaining.prev(b);
        auto cut = [&] {
            writeTriangle(firstTriangle + t, corners[remaining.prev(a)], corners[a], corners[b]);
            ++t;
            remaining.reset(a);
            a = remaining.prev(b);
            if (a == 0) {
                a = b;
                b = remaining.next(b);
            }
        };
        while (b != 0) {
            if (t + 3 < n && isEar(a, plane, remaining, nonConvex)) {
                cut();
            } else {
                a = b;
                b = remaining.next(b);
            }
        }
        while (t + 2 < n)
            cut();
    }

    const std::vector<Vector3<float>>& mPoints;
    int* mOutput;
    Vector3<float> mCentre;
    Vector3<float> mU;
    Vector3<float> mV;
};

// Fallback for a polygon that cannot be placed: a fan from the first corner.
void writeFan(const std::vector<int>& polygon, int* output)
{
    for (size_t k = 1; k + 1 < polygon.size(); ++k) {
        output[3 * (k - 1)] = polygon[0];
        output[3 * (k - 1) + 1] = polygon[k];
        output[3 * (k - 1) + 2] = polygon[k + 1];
    }
}

// Cuts the gathered corner points and writes the triangles as the caller's indices.
bool triangulateGathered(const std::vector<Vector3<float>>& points, const std::vector<int>& polygon, int* output)
{
    const size_t n = polygon.size();
    std::vector<int> local(3 * (n - 2));
    oxPolygonTriangulator triangulator(points, local.data());
    const bool simple = triangulator.run();
    for (size_t i = 0; i < local.size(); ++i)
        output[i] = polygon[size_t(local[i])];
    return simple;
}

} // namespace

bool oxMeshUtils::TriangulatePolygon(const oxVertexBuffer* vertices, const int* polygon, int* output, unsigned n)
{
    if (n < 3 || !polygon || !output)
        return false;
    // The caller may pass the same memory for both lists.
    const std::vector<int> corners(polygon, polygon + n);
    std::vector<Vector3<float>> points(n, Vector3<float>(0.0f, 0.0f, 0.0f));
    const int channels = vertices && vertices->getDataByte() ? vertices->GetAttributes().GetPositionChannels() : 0;
    for (unsigned k = 0; k < n && channels > 0; ++k) {
        const float* position = vertices->PositionTuple(corners[k]);
        if (!position) {
            writeFan(corners, output);
            return false;
        }
        for (int c = 0; c < std::min(channels, 3); ++c)
            points[k][c] = position[c];
    }
    if (channels <= 0) {
        writeFan(corners, output);
        return false;
    }
    return triangulateGathered(points, corners, output);
}

bool oxMeshUtils::TriangulatePolygon(const Vector3<float>* points, unsigned pointCount, const int* polygon, int* output,
                                     unsigned n)
{
    if (n < 3 || !polygon || !output)
        return false;
    const std::vector<int> corners(polygon, polygon + n);
    std::vector<Vector3<float>> gathered(n);
    for (unsigned k = 0; k < n; ++k) {
        if (!points || corners[k] < 0 || unsigned(corners[k]) >= pointCount) {
            writeFan(corners, output);
            return false;
        }
        gathered[k] = points[corners[k]];
    }
    return triangulateGathered(gathered, corners, output);
}

} // namespace ox
