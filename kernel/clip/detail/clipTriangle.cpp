/*
 * Cuts single triangles against a set of plane groups and divides the convex pieces that remain
 * into triangles. A group keeps a point when at least one of its planes gives it a value above
 * zero, and a piece must be kept by each group in turn. In ClipTriangle the last plane of a group
 * clips, while the earlier ones split and leave the removed part on the buffer's stack for the
 * group's next plane. Polygons live in the caller's buffer, whose arrays change places by pointer
 * swaps, so two calls must not share it at the same time.
 */
#include "kernel/clip/detail/clipTriangle.h"

#include "system/oxAssert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace clip::detail {

namespace {

// Keeps the kept side of the polygon in out; allKept says the output equals
// the input.
uint32_t ClipPolygonByPlane(const Point* in, uint32_t n, const Plane& plane, Point* out, bool& allKept)
{
    uint32_t count = 0;
    allKept = true;
    // The walk begins with the closing edge, last point to first, so the input must not be empty.
    // With values -1, 1, 1 at a, b, c the output is the crossing on ca, the crossing on ab, b and
    // c: four points from three.
    Point prev = in[n - 1];
    float sPrev = PlaneValue(plane, prev);
    for (uint32_t k = 0; k < n; ++k) {
        const Point p = in[k];
        const float s = PlaneValue(plane, p);
        // A value of exactly zero counts as removed. A crossing is thus taken only between a value
        // above zero and one that is not, so the two values that Crossing subtracts are never
        // equal.
        const bool keptPrev = sPrev > 0.0f, kept = s > 0.0f;
        if (keptPrev != kept)
            out[count++] = Crossing(prev, sPrev, p, s);
        if (kept)
            out[count++] = p;
        else
            allKept = false;
        prev = p;
        sPrev = s;
    }
    return count;
}

// Divides the polygon: the kept side into inside, the removed side into
// outside, crossings into both. crossingMask marks the inside positions of
// the crossings (bit k mod 32).
void SplitPolygonByPlane(const Point* in, uint32_t n, const Plane& plane, Point* inside, uint32_t& insideCount,
                         Point* outside, uint32_t& outsideCount, uint32_t& crossingMask)
{
    insideCount = outsideCount = 0;
    crossingMask = 0;
    Point prev = in[n - 1];
    float sPrev = PlaneValue(plane, prev);
    for (uint32_t k = 0; k < n; ++k) {
        const Point p = in[k];
        const float s = PlaneValue(plane, p);
        const bool keptPrev = sPrev > 0.0f, kept = s > 0.0f;
        if (keptPrev != kept) {
            const Point x = Crossing(prev, sPrev, p, s);
            // Marked before the count goes up, so that the bit names the crossing's own position.
            // With values 1, -1, -1 at a, b, c the inside is crossing, a, crossing, and bits 0 and
            // 2 are set.
            crossingMask |= 1u << (insideCount % 32);
            inside[insideCount++] = x;
            outside[outsideCount++] = x;
        }
        if (kept)
            inside[insideCount++] = p;
        else
            outside[outsideCount++] = p;
        prev = p;
        sPrev = s;
    }
}

// The outside part of a split goes on through the group's later planes, which
// divide its edge on the splitting plane: the inside part gets the same
// division points on that edge, so that the pieces of both meet vertex to
// vertex. The stretch of the edge that a later plane removes goes on to the
// next plane, as the outside part does.
void InsertGroupCutVertices(Point* inside, uint32_t& n, uint32_t mask, const Plane* laterPlanes, uint32_t laterCount)
{
    // Without exactly two crossings there is no single cut edge to work on. Beyond 32 points two
    // positions would share a bit of the mask, so such a piece gets no extra points.
    if (n < 3 || laterCount == 0 || std::popcount(mask) != 2 || n > 32)
        return;
    uint32_t first = 0;
    while (!(mask & (1u << first)))
        ++first;
    uint32_t second = first + 1;
    while (!(mask & (1u << second)))
        ++second;
    uint32_t s = 0, e = 0; // S then E in polygon order
    // No inside point stands between the two ends of the cut edge, so they are neighbours in the
    // polygon: one after the other, or at positions n - 1 and 0 across the end of the list.
    if (second == first + 1) {
        s = first;
        e = second;
    } else if (first == 0 && second == n - 1) {
        s = second;
        e = first;
    } else {
        return;
    }
    Point inserted[32];
    float along[32];
    uint32_t count = 0;
    const Point start = inside[s], end = inside[e];
    const Point edge = end - start;
    const float edgeLength2 = edge.Dot(edge);
    // a and b bound the stretch that the later planes have removed so far. With S at 0 and E at
    // 10, a plane that keeps what is above 6 inserts 6 and leaves 0 to 6; one that keeps what is
    // below 2 then inserts 2 and leaves 2 to 6.
    Point a = start, b = end;
    for (uint32_t k = 0; k < laterCount && count < 32; ++k) {
        const float sa = PlaneValue(laterPlanes[k], a), sb = PlaneValue(laterPlanes[k], b);
        const bool keptA = sa > 0.0f, keptB = sb > 0.0f;
        if (keptA && keptB)
            break;
        if (!keptA && !keptB)
            continue;
        const Point x = Crossing(a, sa, b, sb);
        inserted[count] = x;
        along[count] = edgeLength2 > 0.0f ? (x - start).Dot(edge) / edgeLength2 : 0.0f;
        ++count;
        if (keptA)
            a = x;
        else
            b = x;
    }
    if (count == 0)
        return;
    uint32_t order[32];
    for (uint32_t k = 0; k < count; ++k)
        order[k] = k;
    // Points were found in plane order, 0.6 before 0.2 in the example of 6 and 2, but must follow
    // the edge from S to E or the polygon would fold back on itself.
    std::sort(order, order + count, [&](uint32_t l, uint32_t r) { return along[l] < along[r]; });
    // E at position 0 means the edge closes the polygon: append at the end.
    const uint32_t at = e == 0 ? n : e;
    // Moved from the back because the source and target ranges overlap. The array must have room
    // for n + count points.
    std::move_backward(inside + at, inside + n, inside + n + count);
    for (uint32_t k = 0; k < count; ++k)
        inside[at + k] = inserted[order[k]];
    n += count;
}

} // namespace

int ClipTriangle(const Point& p0, const Point& p1, const Point& p2, const PEqCNF& planes, PolygonBuffer& buffer,
                 PieceList* pieces, bool stopAtFirst)
{
    Point* current = buffer.current;
    Point* next = buffer.next;
    current[0] = p0;
    current[1] = p1;
    current[2] = p2;
    uint32_t count = 3, g = 0, j = 0, depth = 0;
    bool whole = true;
    int result = -1;
    const uint32_t groups = planes.groupCount;
    while ((count >= 3 && g < groups) || depth > 0) {
        // The polygon in hand has come through or has vanished, so the one pushed last is taken up
        // at its stored group and plane. The swap leaves the slot an array whose content is no
        // longer needed.
        if (count < 3 || g == groups) {
            PendingPolygon& entry = buffer.stack[--depth];
            std::swap(current, entry.points);
            count = entry.count;
            g = entry.group;
            j = entry.plane;
        }
        const uint32_t size = planes.groupSizes[g];
        const Plane* group = planes.planes + buffer.groupOffsets[g];
        if (j < size) {
            // What reaches the last plane was removed by the others of its group, so what this one
            // removes as well is dropped.
            if (j + 1 == size) {
                bool allKept = true;
                count = ClipPolygonByPlane(current, count, group[j], next, allKept);
                std::swap(current, next);
                if (!allKept)
                    whole = false;
            } else {
                // The stack holds at most one polygon per group: after a push the walk goes on
                // with later groups and returns to this one only by popping.
                OX_ASSERT(depth < buffer.stack.size());
                PendingPolygon& entry = buffer.stack[depth];
                uint32_t insideCount = 0, outsideCount = 0, mask = 0;
                SplitPolygonByPlane(current, count, group[j], next, insideCount, entry.points, outsideCount, mask);
                std::swap(current, next);
                count = insideCount;
                if (outsideCount >= 3) {
                    entry.count = outsideCount;
                    entry.group = uint16_t(g);
                    entry.plane = uint16_t(j + 1);
                    ++depth;
                    // Only parts on both sides mean a real cut. A triangle wholly on the removed
                    // side is pushed unchanged and stays whole, since a later plane of the group
                    // may still keep all of it.
                    if (insideCount >= 3) {
                        whole = false;
                        InsertGroupCutVertices(current, count, mask, group + j + 1, size - j - 1);
                    }
                }
            }
        }
        // One plane that keeps the piece is enough for its group, so the inside part skips the
        // group's remaining planes.
        ++g;
        j = 0;
        if (g == groups && count >= 3) {
            if (!whole && pieces) {
                pieces->points.insert(pieces->points.end(), current, current + count);
                pieces->sizes.push_back(count);
            }
            result = whole ? 1 : 0;
            if (stopAtFirst)
                break;
        }
    }
    // The pointer swaps moved arrays between the slots: leave every slot
    // holding one distinct array for the next triangle.
    buffer.current = current;
    buffer.next = next;
    return result;
}

// Cuts off one corner at a time from a ring linked through prev and nextOf. The caller provides
// room for 3 * (n - 2) indices. Each round scores all remaining corners, so the time grows with
// the square of n.
void TriangulatePiece(const Point* points, uint32_t n, uint32_t base, uint32_t* out)
{
    if (n == 3) {
        out[0] = base;
        out[1] = base + 1;
        out[2] = base + 2;
        return;
    }
    constexpr uint32_t kSmall = 64;
    Point toPrevSmall[kSmall], toNextSmall[kSmall];
    uint32_t prevSmall[kSmall], nextSmall[kSmall];
    std::vector<Point> toPrevLarge, toNextLarge;
    std::vector<uint32_t> prevLarge, nextLarge;
    Point* toPrev = toPrevSmall;
    Point* toNext = toNextSmall;
    uint32_t* prev = prevSmall;
    uint32_t* nextOf = nextSmall;
    if (n > kSmall) {
        toPrevLarge.resize(n);
        toNextLarge.resize(n);
        prevLarge.resize(n);
        nextLarge.resize(n);
        toPrev = toPrevLarge.data();
        toNext = toNextLarge.data();
        prev = prevLarge.data();
        nextOf = nextLarge.data();
    }
    auto unit = [](const Point& v) {
        Point u = v;
        u.Normalize();
        return u;
    };
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t p = (k + n - 1) % n, q = (k + 1) % n;
        prev[k] = p;
        nextOf[k] = q;
        toPrev[k] = unit(points[p] - points[k]);
        toNext[k] = unit(points[q] - points[k]);
    }
    uint32_t head = 0, remaining = n, written = 0;
    while (remaining > 3) {
        uint32_t best = head;
        float bestScore = 0.0f;
        bool found = false;
        uint32_t k = head;
        for (uint32_t visited = 0; visited < remaining; ++visited, k = nextOf[k]) {
            const uint32_t p = prev[k], q = nextOf[k];
            const Point d = unit(points[q] - points[p]);
            // The largest cosine between the new diagonal and the edges at its two ends. A corner
            // on a straight edge scores about 1 and is put off. In a square all corners score 0.71
            // and the first wins the tie, giving triangles 0, 1, 3 and 1, 2, 3.
            const float score = std::max({std::fabs(d.Dot(toPrev[p])), std::fabs(d.Dot(toNext[p])),
                                          std::fabs(d.Dot(toPrev[q])), std::fabs(d.Dot(toNext[q]))});
            if (std::isnan(score))
                continue;
            if (!found || score < bestScore) {
                best = k;
                bestScore = score;
                found = true;
            }
        }
        uint32_t tip = best;
        if (!found) {
            // No usable direction at all: the first three remaining points in
            // list order, the first of them removed.
            uint32_t a = head;
            for (uint32_t m = 0; m < n; ++m)
                if (prev[m] != m && m < a)
                    a = m;
            tip = a;
        }
        const uint32_t p = prev[tip], q = nextOf[tip];
        if (!found) {
            out[3 * written] = base + tip;
            out[3 * written + 1] = base + q;
            out[3 * written + 2] = base + nextOf[q];
        } else {
            out[3 * written] = base + tip;
            out[3 * written + 1] = base + q;
            out[3 * written + 2] = base + p;
        }
        ++written;
        // Only the two neighbours of the cut corner get a new edge, so only their directions and
        // links change.
        const Point d = unit(points[q] - points[p]);
        toNext[p] = d;
        toPrev[q] = -d;
        nextOf[p] = q;
        prev[q] = p;
        // In a ring of three or more no point is its own predecessor, which leaves this value free
        // as a mark.
        prev[tip] = tip; // marks it removed
        if (head == tip)
            head = q;
        --remaining;
    }
    // The three left, in list order.
    uint32_t last[3], c = 0;
    // Removals keep the ring in index order, so ascending indices make the last triangle turn like
    // the piece.
    for (uint32_t m = 0; m < n && c < 3; ++m)
        if (prev[m] != m)
            last[c++] = m;
    out[3 * written] = base + last[0];
    out[3 * written + 1] = base + last[1];
    out[3 * written + 2] = base + last[2];
}

} // namespace clip::detail
