/*
 * Checks oxBoundingVolume, a centre, three half extents and a radius, first as a value and then
 * through its stream records and its conversions to and from the legacy volumes. The value tests
 * build their boxes mostly through boxAt and compare vectors within a small tolerance. The thread
 * through them is validity: an invalid volume answers queries with false or zero, and as a source
 * it leaves the target as it was. The stream tests feed hand-built bytes to the reader through
 * readInline, or save a leaf at chosen versions and look at whether the save is accepted. Tests
 * that need the scene factories call ensureSceneTestFactories first.
 */
#include "scenegraph/bounds/oxBoundingVolume.h"
#include "scenegraph/bounds/oxLegacyBoxBV.h"
#include "scenegraph/bounds/oxLegacySphereBV.h"
#include "scenegraph/core/oxTSharedArray.h"
#include "scenegraph/math/oxGenericTransformation.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "system/testsupport/oxTestLogCapture.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "platform/wm4/Wm4Math.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;

namespace {

oxBoundingVolume boxAt(const Vector3<float>& center, const Vector3<float>& extent)
{
    oxBoundingVolume bound;
    bound.setCenter(center);
    bound.setBoxExtent(extent);
    return bound;
}

// The tolerance is absolute, which suits the small coordinates used here. At values in the
// thousands neighbouring floats are further apart than 1e-5, so larger test data would need
// another limit.
void expectNearBounds(const Vector3<float>& actual, const Vector3<float>& expected, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " component " << i;
}

// Reads one inline bound record from bytes at a version.
struct InlineRead {
    bool result;
    oxBoundingVolume bound;
    bool failed;
};

// The bytes are taken by value, so the buffer lives in this call for as long as the reader points
// into it. The bound is returned by value and outlives both.
InlineRead readInline(uint32_t version, std::vector<char> bytes)
{
    // The memory load expects records; drive the reader directly over the buffer.
    struct Reader : oxBaseStream {
        // The position goes back to zero with each attach, so reading starts at the first byte,
        // and the size is what lets a short record be noticed.
        void attach(char* data, uint64_t size)
        {
            mBuffer = data;
            mBufferSize = size;
            mBufferNext = 0;
        }
        // The memory belongs to the vector, so the reader gives up its pointer before either of
        // them is destroyed.
        void detach() { mBuffer = nullptr; }
    } reader;
    // The version must be set before the read, because it decides which record layout the bytes
    // are taken to have.
    reader.SetVersion(oxStreamVersion::fromPacked(version));
    reader.attach(bytes.data(), bytes.size());
    InlineRead out{};
    out.result = out.bound.readFromStream(reader);
    out.failed = reader.HasReadFailed();
    reader.detach();
    return out;
}

} // namespace

TEST(BoundingVolumeValue, EmptyAndExtentRules)
{
    oxBoundingVolume bound;
    EXPECT_FALSE(bound.isValid());
    Wm4::Box3<float> box;
    // A default volume still hands out its box and reports true, so callers can't use getBBox as a
    // validity test; the half extents of -1 mark it as empty.
    EXPECT_TRUE(bound.getBBox(box));
    EXPECT_EQ(box.Extent[0], -1.0f);

    EXPECT_TRUE(bound.setBoxExtent(Vector3<float>(1, 2, 2)));
    // The radius is the length of the half extents: sqrt(1 + 4 + 4) = 3. Moving the centre
    // afterwards leaves it alone.
    EXPECT_FLOAT_EQ(bound.getRadius(), 3.0f);
    EXPECT_TRUE(bound.isValid());
    bound.setCenter(Vector3<float>(5, 5, 5));
    EXPECT_FLOAT_EQ(bound.getRadius(), 3.0f);

    struct Row {
        const char* name;
        Vector3<float> extent;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row breaks validity in its own way. In the last one every extent is finite, but the
    // diagonal would be about 5.2e38, beyond the largest float of about 3.4e38.
    for (const Row& row : {Row{"negative", {1, -0.5f, 1}}, Row{"infinite", {1, inf, 1}}, Row{"nan", {nan, 1, 1}},
                           Row{"overflowing", {3e38f, 3e38f, 3e38f}}}) {
        oxBoundingVolume b;
        b.setBoxExtent(row.extent);
        EXPECT_FALSE(b.isValid()) << "case " << row.name;
        EXPECT_FALSE(b.contains(Vector3<float>(0, 0, 0))) << "case " << row.name;
        // Zero is also the answer for a box that straddles the plane, so a caller that must tell
        // the two apart has to ask isValid.
        EXPECT_EQ(b.whichSide(Wm4::Plane3<float>(Vector3<float>::UNIT_X, 0.0f)), 0) << "case " << row.name;
    }
}

TEST(BoundingVolumeValue, UnionCopiesOrMergesValidVolumesOnly)
{
    oxBoundingVolume empty;
    const oxBoundingVolume a = boxAt({0, 0, 0}, {1, 1, 1});
    // Growing an invalid volume copies the other one. Merging with the empty box instead would mix
    // its placeholder centre and extents into the result.
    empty.growToContain(a);
    EXPECT_EQ(empty.getRadius(), a.getRadius());
    expectNearBounds(empty.getCenter(), a.getCenter(), "copied centre");

    oxBoundingVolume b = boxAt({4, 0, 0}, {1, 1, 1});
    oxBoundingVolume merged = a;
    // Along x the boxes cover -1 to 1 and 3 to 5, so the union covers -1 to 5: centre 2, half
    // extent 3. The radius follows from the new extents, sqrt(9 + 1 + 1), and not from joining the
    // two spheres.
    merged.growToContain(b);
    expectNearBounds(merged.getCenter(), {2, 0, 0}, "centre");
    expectNearBounds(merged.getExtent(), {3, 1, 1}, "extent");
    EXPECT_NEAR(merged.getRadius(), std::sqrt(11.0f), 1e-5f);

    oxBoundingVolume unchanged = a;
    unchanged.growToContain(oxBoundingVolume());
    expectNearBounds(unchanged.getExtent(), {1, 1, 1}, "extent after empty union");

    oxBoundingVolume target = b;
    // An invalid source doesn't clear the target, so copyFrom is not a plain assignment.
    target.copyFrom(oxBoundingVolume());
    expectNearBounds(target.getCenter(), {4, 0, 0}, "copyFrom of an invalid source");
}

TEST(BoundingVolumeValue, TransformGivesTheAxisAlignedBoxAroundTheImage)
{
    const oxBoundingVolume unit = boxAt({1, 0, 0}, {1, 1, 1});
    oxGenericTransformation<float> rotate;
    rotate.SetRotate(Wm4::Matrix3<float>(Vector3<float>::UNIT_Z, Wm4::Math<float>::PI / 4.0f));
    rotate.SetTranslate(Vector3<float>(0, 0, 3));
    oxBoundingVolume target;
    // The centre is rotated by 45 degrees and then moved, so (1, 0, 0) becomes (s, s, 3). Each new
    // half extent in x and y is the sum cos 45 + sin 45, about 1.414, while z keeps its 1 because
    // the turn is about that axis.
    unit.transformBy(rotate, target);
    const float s = std::sqrt(0.5f);
    expectNearBounds(target.getCenter(), {s, s, 3}, "rotated centre");
    expectNearBounds(target.getExtent(), {std::sqrt(2.0f), std::sqrt(2.0f), 1}, "rotated extent");

    oxGenericTransformation<float> scale;
    scale.SetScale(Vector3<float>(2, 1, 1));
    oxBoundingVolume scaled;
    boxAt({0, 0, 0}, {1, 1, 1}).transformBy(scale, scaled);
    expectNearBounds(scaled.getExtent(), {2, 1, 1}, "non-uniform scale");

    oxBoundingVolume kept = unit;
    // The target is filled beforehand so that a write of any kind would show; with an invalid
    // source it keeps its old centre.
    oxBoundingVolume().transformBy(rotate, kept);
    expectNearBounds(kept.getCenter(), {1, 0, 0}, "invalid source leaves the target");
}

TEST(BoundingVolumeValue, PlaneSideAndIntersectionQueries)
{
    oxBoundingVolume flat;
    flat.setBoxExtent(Vector3<float>(0, 0, 0));
    flat.setCenter(Vector3<float>(2, 0, 0));
    // The box has no thickness and lies in the plane, so distance and reach are both zero. This
    // tie goes to the positive side rather than to 0.
    EXPECT_EQ(flat.whichSide(Wm4::Plane3<float>(Vector3<float>::UNIT_X, 2.0f)), 1);

    const oxBoundingVolume box = boxAt({0, 0, 0}, {1, 1, 1});
    // The plane's constant is its offset along the normal. At x = -1 the centre is 1 in front and
    // the box reaches 1, so touching counts as wholly in front; x = 1 mirrors this, and at 0.5 the
    // distance is less than the reach, so the box straddles.
    EXPECT_EQ(box.whichSide(Wm4::Plane3<float>(Vector3<float>::UNIT_X, -1.0f)), 1);
    EXPECT_EQ(box.whichSide(Wm4::Plane3<float>(Vector3<float>::UNIT_X, 1.0f)), -1);
    EXPECT_EQ(box.whichSide(Wm4::Plane3<float>(Vector3<float>::UNIT_X, 0.5f)), 0);

    // A box wholly beyond origin + 10 * direction.
    const oxBoundingVolume far = boxAt({20, 0, 0}, {1, 1, 1});
    const Vector3<float> origin(0, 0, 0), direction(1, 0, 0);
    // The last two arguments bound the parameter along the direction, which makes one call serve
    // for segments, rays and lines. The box starts at x = 19 and the segment ends at 10.
    EXPECT_FALSE(far.testIntersection(origin, direction, 0.0f, 10.0f));
    EXPECT_TRUE(far.testIntersection(origin, direction, 0.0f, Wm4::Math<float>::MAX_REAL));
    // From x = 30 the box lies at parameters -11 to -9, so the ray misses it and the full line,
    // which admits negative values, meets it.
    EXPECT_FALSE(far.testIntersection(Vector3<float>(30, 0, 0), direction, 0.0f, Wm4::Math<float>::MAX_REAL));
    EXPECT_TRUE(far.testIntersection(Vector3<float>(30, 0, 0), direction, -Wm4::Math<float>::MAX_REAL,
                                     Wm4::Math<float>::MAX_REAL));
    // A segment wholly inside the solid box meets it.
    EXPECT_TRUE(box.testIntersection(Vector3<float>(-0.5f, 0, 0), direction, 0.0f, 0.5f));

    // Boxes that share a face intersect: one ends at x = 1 where the other begins. With the centre
    // at 2.5 the second begins at 1.5 and a gap is left. Contains likewise includes the surface,
    // here the corner (1, 1, 1).
    EXPECT_TRUE(box.testIntersection(boxAt({2, 0, 0}, {1, 1, 1})));
    EXPECT_FALSE(box.testIntersection(boxAt({2.5f, 0, 0}, {1, 1, 1})));
    EXPECT_FALSE(box.testIntersection(oxBoundingVolume()));
    EXPECT_TRUE(box.contains(Vector3<float>(1, 1, 1)));
    EXPECT_FALSE(box.contains(Vector3<float>(1.01f, 0, 0)));
}

TEST(BoundingVolumeValue, ComputedFromResidentPositionsOnly)
{
    ensureSceneTestFactories();
    oxPointer<oxVertexBuffer> buffer = makePositionBuffer({{-1, 0, 2}, {3, 4, 2}, {1, -2, 6}});
    oxBoundingVolume bound;
    // The box comes from the smallest and largest value per axis: x from -1 to 3, y from -2 to 4,
    // z from 2 to 6. The centre is therefore the middle of the range and not the mean of the
    // points.
    bound.computeFromData(buffer.get());
    expectNearBounds(bound.getCenter(), {1, 1, 4}, "centre");
    expectNearBounds(bound.getExtent(), {2, 3, 2}, "extent");

    const oxBoundingVolume before = bound;
    // A bare nullptr would not say which overload is meant, since point arrays are accepted too,
    // so the cast picks the vertex buffer one.
    bound.computeFromData(static_cast<const oxVertexBuffer*>(nullptr));
    expectNearBounds(bound.getCenter(), before.getCenter(), "null buffer");

    // Data released by the resource controller: nothing to read.
    char* data = buffer->rawData();
    // The pointer is saved first and put back after the check, so the buffer ends up with its own
    // data again.
    buffer->setDataByte(nullptr);
    bound.computeFromData(buffer.get());
    EXPECT_EQ(bound.getRadius(), before.getRadius());
    buffer->setDataByte(data);

    oxPointer<oxVertexBuffer> none = makePositionBuffer({});
    // A buffer with no vertices differs from a missing or released one: it is a known empty set,
    // so the old bound is replaced by an invalid one.
    bound.computeFromData(none.get());
    EXPECT_FALSE(bound.isValid());

    oxTSharedArray<Vector3<float>>* points = new oxTSharedArray<Vector3<float>>(
        2, new Vector3<float>[2] {
            {0, 0, 0},
            {
                2, 2, 2
            }
        });
    // The smart pointer holds a reference to the array while the bound is computed from the raw
    // pointer.
    oxPointer<oxObject> keep = points;
    bound.computeFromData(points);
    expectNearBounds(bound.getCenter(), {1, 1, 1}, "point array");
}

TEST(BoundingVolumeStream, InlineRecordsOfEveryForm)
{
    // 6.10 sphere record of radius 2.
    oxTestRecordWriter sphere(0x6000A);
    // In this older layout the first byte selects the form: 1 for a sphere with centre and radius,
    // 0 for a box.
    sphere.u8(1);
    sphere.f32(1);
    sphere.f32(2);
    sphere.f32(3);
    sphere.f32(2);
    InlineRead read = readInline(0x6000A, sphere.bytes());
    // False here tells the caller that the record was not a box; the bound is filled all the same.
    // The sphere becomes the cube around it, so the stored radius 2 turns into half extents of 2
    // and the new radius is 2 * sqrt(3), about 3.46.
    EXPECT_FALSE(read.result);
    EXPECT_FALSE(read.failed);
    expectNearBounds(read.bound.getExtent(), {2, 2, 2}, "sphere extents");
    EXPECT_NEAR(read.bound.getRadius(), 2.0f * std::sqrt(3.0f), 1e-5f);

    oxTestRecordWriter box(0x6000A);
    box.u8(0);
    // The box record holds the centre, nine axis values and the half extents. The nines would
    // spoil the centre or the radius if they were read into either.
    for (float v : {1.f, 2.f, 3.f, 9.f, 9.f, 9.f, 9.f, 9.f, 9.f, 9.f, 9.f, 9.f, 1.f, 2.f, 2.f})
        box.f32(v);
    read = readInline(0x6000A, box.bytes());
    EXPECT_TRUE(read.result);
    expectNearBounds(read.bound.getCenter(), {1, 2, 3}, "box centre");
    EXPECT_FLOAT_EQ(read.bound.getRadius(), 3.0f);

    // 6.28: the radius is taken as stored.
    oxTestRecordWriter current(0x6001C);
    // Neither of the two triples after the 7 has that length, so a radius recomputed from the
    // extents would fail the check.
    for (float v : {7.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f})
        current.f32(v);
    read = readInline(0x6001C, current.bytes());
    EXPECT_TRUE(read.result);
    EXPECT_EQ(read.bound.getRadius(), 7.0f);

    // A truncated record fails the stream instead of reading past the data.
    std::vector<char> cut = current.bytes();
    // Ten bytes hold two whole floats and half of the third, so the data ends in the middle of a
    // value.
    cut.resize(10);
    EXPECT_TRUE(readInline(0x6001C, cut).failed);
}

TEST(BoundingVolumeStream, DiskSizesFollowTheVersion)
{
    oxBaseStream stream;
    const oxBoundingVolume bound = boxAt({0, 0, 0}, {1, 1, 1});
    stream.SetVersion(oxStreamVersion(6, 30));
    // Seven floats take 28 bytes. The older form adds a leading byte: 1 + 15 * 4 = 61 for a box
    // and 1 + 4 * 4 = 17 for a sphere, chosen by the second argument.
    EXPECT_EQ(bound.getDiskUsed(stream, false), 28);
    stream.SetVersion(oxStreamVersion(6, 10));
    EXPECT_EQ(bound.getDiskUsed(stream, true), 61);
    EXPECT_EQ(bound.getDiskUsed(stream, false), 17);
}

TEST(BoundingVolumeStream, VersionsWhoseReadersExpectTheOlderFormAreRefusedOnWrite)
{
    ensureSceneTestFactories();
    oxTestLogCapture log;
    oxPointer<oxTestLeaf> leaf = new oxTestLeaf;
    leaf->setModelBound(boxAt({0, 0, 0}, {1, 1, 1}));
    // These are 6.6, 6.16 and 6.27, all between the accepted neighbours 6.5 and 6.28 tried below.
    // The flag starts as true so that a save that never sets it is caught.
    for (uint32_t version : {0x60006u, 0x60010u, 0x6001Bu}) {
        bool ok = true;
        EXPECT_TRUE(saveStream({leaf.get()}, version, &ok).empty()) << std::hex << version;
        EXPECT_FALSE(ok) << std::hex << version;
    }
    // The memory save refuses too: the record comes out shorter than declared.
    oxBaseStream memory;
    memory.SetVersion(oxStreamVersion(6, 10));
    memory.InsertTopLevel(leaf.get());
    char* buffer = nullptr;
    uint64_t size = 0;
    EXPECT_FALSE(memory.Save(buffer, size));
    // A refused save leaves the caller's pointer null, so there is nothing to free.
    EXPECT_EQ(buffer, nullptr);

    bool ok = false;
    EXPECT_FALSE(saveStream({leaf.get()}, 0x6001C, &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_FALSE(saveStream({leaf.get()}, 0x60005, &ok).empty());
    EXPECT_TRUE(ok);
}

TEST(BoundingVolumeLegacy, ConversionsBothWays)
{
    oxBoundingVolume bound = boxAt({1, 2, 3}, {1, 2, 2});
    oxPointer<oxLegacyBoundingVolume> legacy = bound.createLegacyVolume();
    ASSERT_NE(legacy.get(), nullptr);
    // A box is turned into a sphere here, with the bound's own radius, so its three separate
    // extents can't be recovered from the result.
    EXPECT_EQ(legacy->GetBVType(), oxLegacyBoundingVolume::SPHERE);
    EXPECT_FLOAT_EQ(legacy->GetRadius(), 3.0f);
    EXPECT_EQ(oxBoundingVolume().createLegacyVolume(), nullptr);

    oxBoundingVolume fromSphere;
    oxPointer<oxLegacySphereBV> sphere = new oxLegacySphereBV(Wm4::Sphere3<float>(Vector3<float>(0, 0, 0), 2.0f));
    fromSphere.assign(sphere.get());
    // The cube around a sphere of radius 2 has a corner distance of sqrt(12), about 3.46, so a
    // trip from sphere to box and back would enlarge the volume.
    expectNearBounds(fromSphere.getExtent(), {2, 2, 2}, "sphere to box");
    EXPECT_NEAR(fromSphere.getRadius(), std::sqrt(12.0f), 1e-5f);

    oxPointer<oxLegacyBoxBV> box = new oxLegacyBoxBV;
    box->SetCenter(Vector3<float>(5, 0, 0));
    oxBoundingVolume fromBox;
    fromBox.assign(box.get());
    expectNearBounds(fromBox.getCenter(), {5, 0, 0}, "box centre");
    // Nothing but the centre was set on the legacy box; the expected sqrt(3) matches half extents
    // of 1 on every axis.
    EXPECT_NEAR(fromBox.getRadius(), std::sqrt(3.0f), 1e-5f);

    oxBoundingVolume kept = bound;
    kept.assign(nullptr);
    expectNearBounds(kept.getCenter(), {1, 2, 3}, "null legacy volume");
}
