/*
 * Exercises LineSegmentSet from extraction to output: crease edges are pulled from small meshes,
 * sets are fused or thinned against each other, hidden parts are cut away, and the remaining
 * pieces are chained into polylines. The expected results follow by hand from the input geometry,
 * so most checks compare segment counts, end points or vertex counts. Per-segment data (occlusion
 * intervals, clip data, straight-line flags) is indexed by segment number, and several tests check
 * that it stays aligned when segments are added, dropped or copied. Results arrive as raw pointers
 * and are taken into SetPtr at once, with null as a meaningful answer in several cases.
 */
#include "contouring/lines/LineSegmentSet.h"
#include "contouring/lines/detail/LineGeometry.h"
#include "contouring/testsupport/oxTestContouringScenes.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/testsupport/oxTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>

using ctr::LineSegmentSet;
using ctr::Rational;
using ctr::RationalInterval;
using ctr::test::Vec3;

namespace {

// The LineSegmentSet functions used here hand over raw pointers that the caller must delete.
// Holding them in a SetPtr frees them even when a failed ASSERT leaves the test early, and a null
// result needs no special handling because unique_ptr does not call its deleter for null.
struct SetDeleter {
    void operator()(LineSegmentSet* set) const { delete set; }
};
using SetPtr = std::unique_ptr<LineSegmentSet, SetDeleter>;

// A set of separate segments over the given points (position-only vertices).
SetPtr makeSegments(const std::vector<Vec3>& points, const std::vector<int>& pairs)
{
    ox::test::oxTestMeshLayout layout;
    layout.normals = false;
    SetPtr set(new LineSegmentSet);
    set->setVertexBuffer(ox::test::makeTestVertices(points, layout));
    set->setIndexBuffer(ox::test::makeTestIndices(pairs));
    return set;
}

// Reads the end points in index order, so entry k belongs to segment k and to bit k of the flags.
// The set must have an index buffer: a set emptied by RemoveCommonSegments has none and cannot be
// passed here. Positions are the stored ones, without the set's world transform.
std::vector<std::pair<Vec3, Vec3>> segmentsOf(const LineSegmentSet& set)
{
    std::vector<std::pair<Vec3, Vec3>> out;
    const int* e = set.getIndexBuffer()->getData();
    for (uint32_t i = 0; i < set.getSegmentQuantity(); ++i)
        out.emplace_back(set.getVertexBuffer()->Position3(e[2 * i]), set.getVertexBuffer()->Position3(e[2 * i + 1]));
    return out;
}

// Two triangles sharing the edge (0,0,0)-(0,1,0), folded by the given angle, with per-face normals.
ox::oxPointer<ox::oxTriMesh> foldedPair(float degrees)
{
    const float a = degrees * 3.14159265f / 180.0f;
    // The second triangle runs along the shared edge the other way, 1 to 0, so both normals agree
    // when flat. They are (0,0,1) and (-sin a, 0, cos a), whose dot product is cos a: 1 for no
    // fold, about 0 for 90 degrees. makeFlatMesh gives each triangle its own corners, so the
    // shared edge can be found only by position, not by vertex index.
    return ctr::test::makeFlatMesh({{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {std::cos(a), 0, std::sin(a)}},
                                   {0, 1, 2, 1, 0, 3});
}

// Takes hundredths of the segment's length: part(25, 50) hides the second quarter. Rationals hold
// such bounds exactly.
RationalInterval part(int s, int e)
{
    RationalInterval i;
    i.start = Rational(s, 100);
    i.end = Rational(e, 100);
    return i;
}

} // namespace

TEST(LineSegmentSet, CreaseEdgesKeepBordersAndSharpEdges)
{
    // Flat: only the four border edges. Folded by 90 degrees: the shared edge too, straight.
    SetPtr flat(LineSegmentSet::GetCreaseEdgesFromMesh(foldedPair(0.0f).get(), nullptr, 5.0f, true));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->getSegmentQuantity(), 4u);
    SetPtr folded(LineSegmentSet::GetCreaseEdgesFromMesh(foldedPair(90.0f).get(), nullptr, 5.0f, true));
    ASSERT_TRUE(folded);
    // Four borders plus the shared edge.
    ASSERT_EQ(folded->getSegmentQuantity(), 5u);
    const auto segments = segmentsOf(*folded);
    int shared = 0;
    for (size_t k = 0; k < segments.size(); ++k) {
        if (segments[k].first == Vec3(0, 0, 0) && segments[k].second == Vec3(0, 1, 0)) {
            ++shared;
            // Flags are packed 32 to a word. With five segments, word 0 holds them all.
            EXPECT_TRUE(folded->getStraightLineFlags()[0] & (1u << k)) << "a cube-like edge is straight";
        }
        // Ends come out sorted by pointLess. That is why the search above looks for
        // (0,0,0)-(0,1,0) in this direction only.
        EXPECT_FALSE(ctr::impl::pointLess(segments[k].second, segments[k].first));
    }
    EXPECT_EQ(shared, 1);

    // The comparison is strict: normals whose dot product equals the threshold make no crease.
    const float threshold = std::cos(60.0f * Wm4::Math<float>::DEG_TO_RAD);
    // With up = (0,0,1) the dot product is just the z of tilted, so it equals the threshold bit
    // for bit instead of nearly. The y component only brings the normal to unit length.
    const Vec3 up(0, 0, 1), tilted(0, std::sqrt(1.0f - threshold * threshold), threshold);
    ASSERT_EQ(up.Dot(tilted), threshold);
    auto exact = ctr::test::makeMesh({{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
                                     {0, 1, 2, 4, 3, 5}, {up, up, up, tilted, tilted, tilted});
    SetPtr atThreshold(LineSegmentSet::GetCreaseEdgesFromMesh(exact.get(), nullptr, 60.0f, false));
    ASSERT_TRUE(atThreshold);
    EXPECT_EQ(atThreshold->getSegmentQuantity(), 4u);
    // Flags exist only on request: the last argument was false here.
    EXPECT_EQ(atThreshold->getStraightLineFlags(), nullptr);

    // Three triangles on one edge: a non-manifold edge, output once.
    auto fan = ctr::test::makeFlatMesh({{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 0, 1}},
                                       {0, 1, 2, 1, 0, 3, 0, 1, 4});
    SetPtr fanEdges(LineSegmentSet::GetCreaseEdgesFromMesh(fan.get(), nullptr, 5.0f, false));
    ASSERT_TRUE(fanEdges);
    // Nine triangle sides in all: three fall on the common edge and count once, the other six are
    // borders, giving 7.
    EXPECT_EQ(fanEdges->getSegmentQuantity(), 7u);

    // A tessellated cylinder: its rim is a crease but not straight (the side's normals lean on the chord).
    // Its cap is a fan whose centre has many spokes, none of them a crease.
    std::vector<Vec3> positions, normals;
    std::vector<int> triangles;
    const int sides = 40;
    for (int i = 0; i < sides; ++i) {
        const float a = 2.0f * 3.14159265f * float(i) / float(sides);
        const Vec3 radial(std::cos(a), std::sin(a), 0.0f);
        // Each step adds three vertices: 3i on the top rim with the side's normal, 3i + 1 at the
        // same place with the cap's normal, and 3i + 2 on the bottom. The doubled rim vertex is
        // what makes the rim a crease. Neighbouring side facets turn by 360 / 40 = 9 degrees, more
        // than the 5 degree limit, yet they share vertices with one radial normal, so the upright
        // edges are not creases.
        positions.push_back(radial + Vec3(0, 0, 1));
        normals.push_back(radial);
        positions.push_back(radial + Vec3(0, 0, 1));
        normals.push_back(Vec3(0, 0, 1));
        positions.push_back(radial);
        normals.push_back(radial);
    }
    positions.push_back(Vec3(0, 0, 1));
    normals.push_back(Vec3(0, 0, 1));
    for (int i = 0; i < sides; ++i) {
        const int j = (i + 1) % sides;
        // Two side triangles, then one cap triangle ending in the centre vertex, which is number 3
        // * sides because it was added last.
        for (int k : {3 * i, 3 * i + 2, 3 * j + 2, 3 * i, 3 * j + 2, 3 * j, 3 * i + 1, 3 * j + 1, 3 * sides})
            triangles.push_back(k);
    }
    auto cylinder = ctr::test::makeMesh(positions, triangles, normals);
    SetPtr rim(LineSegmentSet::GetCreaseEdgesFromMesh(cylinder.get(), nullptr, 5.0f, true));
    ASSERT_TRUE(rim);
    const auto rimSegments = segmentsOf(*rim);
    int rimEdges = 0;
    for (size_t k = 0; k < rimSegments.size(); ++k) {
        // Rim points lie sqrt(2) from the origin, while the cap's centre (0,0,1) lies exactly 1
        // away, so a spoke would not be counted as a rim edge.
        if (rimSegments[k].first[2] == 1.0f && rimSegments[k].second[2] == 1.0f &&
            rimSegments[k].first.Length() > 1.0f && rimSegments[k].second.Length() > 1.0f) {
            ++rimEdges;
            // With 80 segments the flags span three words: segment 70 is bit 6 of word 2.
            EXPECT_FALSE(rim->getStraightLineFlags()[k / 32] & (1u << (k % 32))) << "rim edge " << k;
        }
    }
    EXPECT_EQ(rimEdges, sides);
    EXPECT_EQ(rimSegments.size(), size_t(2 * sides)) << "the rim and the open bottom border only";
}

TEST(LineSegmentSet, CreaseExtractionRefusesWhatItCannotUse)
{
    // A mesh without normals gives no set at all, not even its border edges.
    auto plain = ctr::test::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {});
    EXPECT_EQ(LineSegmentSet::GetCreaseEdgesFromMesh(plain.get(), nullptr, 5.0f, false), nullptr);
    EXPECT_EQ(LineSegmentSet::GetCreaseEdgesFromMesh(nullptr, nullptr, 5.0f, false), nullptr);
    // The flag is handed over by address and is already true when the call starts, so the result
    // is null instead of a partial set.
    const bool cancel = true;
    EXPECT_EQ(LineSegmentSet::GetCreaseEdgesFromMesh(foldedPair(90.0f).get(), &cancel, 5.0f, false), nullptr);
    SetPtr single(LineSegmentSet::GetCreaseEdgesFromMesh(
        ctr::test::makeFlatMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}).get(), nullptr, 5.0f, false));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->getSegmentQuantity(), 3u);
}

TEST(LineSegmentSet, FusionAndRemovalOfCommonSegments)
{
    EXPECT_EQ(LineSegmentSet::FuseLineSegmentSets({}), nullptr);
    EXPECT_EQ(LineSegmentSet::FuseLineSegmentSets({nullptr, nullptr}), nullptr);

    SetPtr a = makeSegments({{0, 0, 0}, {1, 0, 0}, {5, 5, 5}}, {0, 1});
    a->editWorldTransform(true).SetTranslate(Wm4::Vector3<float>(0, 0, 2));
    a->editPerSegmentOcclusionIntervals().assign(1, {part(10, 20)});
    // The fifth index has no partner and makes no segment, so this set has two.
    SetPtr b = makeSegments({{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {0, 1, 1, 2, 2});
    // One entry for two segments: the list may be shorter than the segment count, and the second
    // segment then gets the full range 0 to 1, as checked below.
    b->editPerSegmentClipData().assign(1, LineSegmentSet::tClipData{0.25f, 0.75f, 1.0f, 2.0f});
    SetPtr fused(LineSegmentSet::FuseLineSegmentSets({a.get(), nullptr, b.get()}));
    ASSERT_TRUE(fused);
    // 3 + 3 vertices: fusing keeps the unused point (5,5,5) and drops nothing.
    EXPECT_EQ(fused->getVertexBuffer()->GetVertexQuantity(), 6);
    const auto segments = segmentsOf(*fused);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].first, Vec3(0, 0, 2)) << "positions are taken to the world";
    EXPECT_EQ(segments[2].second, Vec3(2, 1, 0));
    ASSERT_EQ(fused->getPerSegmentOcclusionIntervals().size(), 3u);
    EXPECT_EQ(fused->getPerSegmentOcclusionIntervals()[0].size(), 1u);
    // The second set had no intervals, so its segments get empty lists, which keeps one list per
    // segment.
    EXPECT_TRUE(fused->getPerSegmentOcclusionIntervals()[1].empty());
    EXPECT_EQ(fused->getPerSegmentClipData()[1].tStart, 0.25f);
    EXPECT_EQ(fused->getPerSegmentClipData()[2].tStart, 0.0f);
    EXPECT_EQ(fused->getPerSegmentClipData()[2].tEnd, 1.0f);

    // Removal matches end points in either order and moves the lists along.
    SetPtr creases = makeSegments({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 1, 2, 2, 3});
    creases->editPerSegmentOcclusionIntervals() = {{}, {part(0, 50)}, {part(20, 30)}};
    SetPtr silhouettes = makeSegments({{1, 1, 0}, {1, 0, 0}, {9, 9, 9}}, {0, 1});
    LineSegmentSet::RemoveCommonSegments(creases.get(), silhouettes.get());
    const auto left = segmentsOf(*creases);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1].first, Vec3(1, 1, 0));
    ASSERT_EQ(creases->getPerSegmentOcclusionIntervals().size(), 2u);
    // The middle segment went, so the list of old segment 2 must now be found at 1. Had the lists
    // stayed put, part(0, 50) would be read here.
    EXPECT_EQ(creases->getPerSegmentOcclusionIntervals()[1][0].start, Rational(20, 100));
    // No clip data was ever set, yet afterwards there is one entry per remaining segment.
    EXPECT_EQ(creases->getPerSegmentClipData().size(), 2u);

    SetPtr same = makeSegments({{0, 0, 0}, {1, 0, 0}}, {1, 0});
    SetPtr other = makeSegments({{0, 0, 0}, {1, 0, 0}}, {0, 1});
    LineSegmentSet::RemoveCommonSegments(same.get(), other.get());
    // When nothing remains the index buffer is null, not empty, so callers must test it before
    // reading indices.
    EXPECT_EQ(same->getIndexBuffer(), nullptr);
}

TEST(LineSegmentSet, VisiblePiecesFollowIntervalsAndClipData)
{
    SetPtr hidden = makeSegments({{0, 0, 0}, {1, 0, 0}}, {0, 1});
    hidden->editPerSegmentOcclusionIntervals().assign(1, {part(0, 100)});
    // A wholly hidden set gives null, not an empty set.
    EXPECT_EQ(LineSegmentSet::BakeVisibleSegments(hidden.get()), nullptr);

    SetPtr plain = makeSegments({{0, 0, 0}, {1, 0, 0}}, {0, 1});
    SetPtr shared(LineSegmentSet::BakeVisibleSegments(plain.get()));
    ASSERT_TRUE(shared);
    // With nothing to cut, the result shares the input's buffers, so a later change to either
    // set's buffer contents shows in both.
    EXPECT_EQ(shared->getVertexBuffer(), plain->getVertexBuffer());
    EXPECT_EQ(shared->getIndexBuffer(), plain->getIndexBuffer());

    SetPtr cut = makeSegments({{0, 0, 0}, {4, 0, 0}, {7, 7, 7}}, {0, 1});
    cut->editPerSegmentOcclusionIntervals().assign(1, {part(25, 50)});
    SetPtr pieces(LineSegmentSet::BakeVisibleSegments(cut.get()));
    ASSERT_TRUE(pieces);
    // Hiding 25 to 50 percent of x = 0 to 4 cuts at x = 1 and x = 2. The unused point (7,7,7) is
    // left out.
    EXPECT_EQ(pieces->getVertexBuffer()->GetVertexQuantity(), 4) << "two used input vertices, two new ones";
    const auto two = segmentsOf(*pieces);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].first, Vec3(0, 0, 0));
    EXPECT_EQ(two[0].second, Vec3(1, 0, 0));
    EXPECT_EQ(two[1].first, Vec3(2, 0, 0));
    EXPECT_EQ(two[1].second, Vec3(4, 0, 0));

    // Clipped to [0.25, 0.75] of the world segment; w doubling along it moves the screen midpoint.
    cut->editPerSegmentOcclusionIntervals().assign(1, {part(0, 50)});
    // Intervals are measured along the clipped part as seen on screen, not along the stored
    // segment. The clip range maps to x = 1 to 3 and its first half is hidden, so one piece
    // remains.
    cut->editPerSegmentClipData().assign(1, LineSegmentSet::tClipData{0.25f, 0.75f, 1.0f, 2.0f});
    SetPtr perspective(LineSegmentSet::BakeVisibleSegments(cut.get()));
    ASSERT_TRUE(perspective);
    const auto one = segmentsOf(*perspective);
    ASSERT_EQ(one.size(), 1u);
    // u = 0.5 * 1 / ((1 - 2) * 0.5 + 2) = 1/3 of the way from x = 1 to x = 3.
    EXPECT_FLOAT_EQ(one[0].first[0], 1.0f + 2.0f / 3.0f);
    // The piece stops at the clip end, 0.75 * 4 = 3, not at the vertex x = 4.
    EXPECT_FLOAT_EQ(one[0].second[0], 3.0f);
}

// Enough segments for many chunks: pieces come out in segment order, the
// vertices shared across chunk borders once, and the weld of the result
// joins every piece end that meets another.
TEST(LineSegmentSet, ManySegmentsKeepTheirOrder)
{
    constexpr int kSegments = 40000;
    std::vector<Vec3> points;
    std::vector<int> pairs;
    for (int k = 0; k <= kSegments; ++k)
        points.emplace_back(float(k), 0.0f, 0.0f);
    for (int k = 0; k < kSegments; ++k)
        pairs.insert(pairs.end(), {k, k + 1});
    SetPtr line = makeSegments(points, pairs);
    auto& lists = line->editPerSegmentOcclusionIntervals();
    // Lists left empty mean fully visible segments; only multiples of three get a cut.
    lists.resize(kSegments);
    for (int k = 0; k < kSegments; k += 3)
        lists[size_t(k)] = {part(25, 50)};
    SetPtr visible(LineSegmentSet::BakeVisibleSegments(line.get()));
    ASSERT_TRUE(visible);
    std::vector<std::pair<Vec3, Vec3>> expected;
    for (int k = 0; k < kSegments; ++k) {
        const float x = float(k);
        if (k % 3 == 0) {
            expected.emplace_back(Vec3(x, 0, 0), Vec3(x + 0.25f, 0, 0));
            expected.emplace_back(Vec3(x + 0.5f, 0, 0), Vec3(x + 1, 0, 0));
        } else {
            expected.emplace_back(Vec3(x, 0, 0), Vec3(x + 1, 0, 0));
        }
    }
    // Exact comparison works because quarters up to 40000 are representable in a float.
    EXPECT_EQ(segmentsOf(*visible), expected);
    // Rounds up, since segment 0 is cut too: 40002 / 3 = 13334 cut segments, hence 40001 + 26668 =
    // 66669 vertices and 53334 pieces.
    const int cut = (kSegments + 2) / 3;
    EXPECT_EQ(visible->getVertexBuffer()->GetVertexQuantity(), kSegments + 1 + 2 * cut)
        << "every input vertex once, two new ones per cut segment";

    SetPtr chained(LineSegmentSet::BuildPolylines(visible.get()));
    ASSERT_TRUE(chained);
    EXPECT_EQ(chained->getSegmentQuantity(), uint32_t(expected.size()));
    // The baked vertices already have distinct positions, so welding removes none.
    EXPECT_EQ(chained->getVertexBuffer()->GetVertexQuantity(), kSegments + 1 + 2 * cut);
}

TEST(LineSegmentSet, PolylinesChainWeldedSegments)
{
    // A closed square given in scrambled order and directions, with a duplicated corner.
    SetPtr loop = makeSegments({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, {2, 1, 0, 1, 2, 3, 3, 4});
    SetPtr chained(LineSegmentSet::BuildPolylines(loop.get()));
    ASSERT_TRUE(chained);
    EXPECT_EQ(chained->getVertexBuffer()->GetVertexQuantity(), 4) << "equal positions welded";
    const int* e = chained->getIndexBuffer()->getData();
    ASSERT_EQ(chained->getSegmentQuantity(), 4u);
    // The first two input segments, 2-1 and 0-1, both end at vertex 1, so chaining has to turn one
    // of them round as well as reorder.
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(e[2 * k], e[2 * k - 1]) << "segment " << k << " starts where the previous one ends";
    EXPECT_EQ(e[7], e[0]) << "the loop closes on its start";

    // A T junction: three chains, each ending at the junction.
    SetPtr tee = makeSegments({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {0, 1, 1, 2, 1, 3});
    SetPtr tees(LineSegmentSet::BuildPolylines(tee.get()));
    ASSERT_TRUE(tees);
    const auto parts = segmentsOf(*tees);
    ASSERT_EQ(parts.size(), 3u);
    // A chain may run either way, so the junction can be at either end.
    for (const auto& [a, b] : parts)
        EXPECT_TRUE(a == Vec3(1, 0, 0) || b == Vec3(1, 0, 0));

    // 0 and -0 weld; the lower-numbered vertex gives the bits.
    for (const bool negativeFirst : {false, true}) {
        // Vertices 0 and 2 get zeros of opposite sign. The index list names vertex 2 first, so
        // choosing the bits by first use instead of lowest number would fail.
        const float first = negativeFirst ? -0.0f : 0.0f;
        SetPtr zeros = makeSegments({{first, 0, 0}, {1, 0, 0}, {-first, 0, 0}, {0, 1, 0}}, {2, 3, 0, 1});
        SetPtr welded(LineSegmentSet::BuildPolylines(zeros.get()));
        ASSERT_TRUE(welded);
        EXPECT_EQ(welded->getVertexBuffer()->GetVertexQuantity(), 3);
        const int* w = welded->getIndexBuffer()->getData();
        const auto origin = segmentsOf(*welded);
        ASSERT_EQ(origin.size(), 2u);
        EXPECT_EQ(w[1], w[2]) << "the chain passes through the welded origin";
        // Comparing with == cannot tell 0 from -0; only the sign bit can.
        EXPECT_EQ(std::signbit(welded->getVertexBuffer()->Position3(w[1])[0]), negativeFirst)
            << "case " << (negativeFirst ? "-0 first" : "+0 first");
    }

    SetPtr empty = makeSegments({{0, 0, 0}}, {});
    SetPtr none(LineSegmentSet::BuildPolylines(empty.get()));
    // Unlike baking, chaining an empty set gives a set with empty buffers, and the unused vertex
    // is dropped.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getSegmentQuantity(), 0u);
    EXPECT_EQ(none->getVertexBuffer()->GetVertexQuantity(), 0);
}

TEST(LineSegmentSet, CloneCopiesPerSegmentDataButNoFlags)
{
    SetPtr creases(LineSegmentSet::GetCreaseEdgesFromMesh(foldedPair(90.0f).get(), nullptr, 5.0f, true));
    ASSERT_TRUE(creases && creases->getStraightLineFlags());
    creases->editPerSegmentOcclusionIntervals().assign(5, {part(10, 20)});
    // A null target asks Clone to create the copy, which then belongs to the caller.
    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(creases->Clone(target));
    SetPtr copy(dynamic_cast<LineSegmentSet*>(target));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getStraightLineFlags(), nullptr);
    EXPECT_EQ(copy->getPerSegmentOcclusionIntervals().size(), 5u);
    // The run-time type name is that of oxLine, so it cannot identify a LineSegmentSet; the
    // dynamic_cast above can.
    EXPECT_EQ(copy->GetType().GetName(), std::string("oxCore.oxLine"));
    // An existing target that is a plain oxLine is refused and still has to be deleted here.
    ox::oxRttiInterface* line = new ox::oxLine(0, 0, false);
    EXPECT_FALSE(creases->Clone(line));
    delete line;
}
