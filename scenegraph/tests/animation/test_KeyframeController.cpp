/*
 * Checks keyframe animation stage by stage: turning an application time into a control time,
 * finding the two keys around it, blending them, and writing the result to a node's local
 * transform. The timing tests use a bare controller, the search and slerp tests call static
 * functions, and most update tests go through a rig that attaches a controller to a node. The
 * remaining tests save and load controllers, read a hand-written record and make clones. An active
 * controller refuses a time it has just handled, so the update tests give successive calls
 * different times.
 */
#include "scenegraph/animation/oxKeyframeController.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestAnimation.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include "platform/wm4/Wm4Math.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ox;
using ox::test::kV630;
using Wm4::Quaternion;
using Wm4::Vector3;

namespace {

// Pairs a node with an attached controller, so that a test can fill channels, call Update and read
// the outcome from the node's local transform.
struct KeyframeRig {
    KeyframeRig()
    {
        node = new oxNode;
        controller = new oxKeyframeController;
        // The interval has to cover the key times in use: under a clamp, a control time above
        // maxTime is held at maxTime, and later keys would never be reached.
        controller->maxTime = 10.0;
        node->AttachController(controller.get());
    }
    const oxGenericTransformation<float>& local() const { return node->getLocalTransform(); }

    oxPointer<oxNode> node;
    oxPointer<oxKeyframeController> controller;
};

// Saves with the memory stream, which refuses a save whose records do not
// fill exactly what GetDiskUsed announced.
std::vector<char> saveControllerRecords(oxRttiInterface* top, uint32_t version)
{
    oxBaseStream stream;
    stream.SetVersion(oxStreamVersion::fromPacked(version));
    stream.InsertTopLevel(top);
    char* buffer = nullptr;
    uint64_t size = 0;
    // An empty vector stands for a failed save, so callers must check for it before they load the
    // bytes.
    if (!stream.Save(buffer, size))
        return {};
    // The buffer from Save belongs to this function, which copies it into the vector and then
    // frees it with delete[]; the caller has nothing to release.
    std::vector<char> bytes(buffer, buffer + size);
    delete[] buffer;
    return bytes;
}

} // namespace

// The application time is first scaled by frequency and then shifted by phase, and only after that
// fitted into the interval. The last row fixes this order: 1 * 2 + 0.5 gives 2.5, while adding the
// phase first would give (1 + 0.5) * 2 = 3.
TEST(ControllerTiming, ControlTimeFollowsTheRepeatRule)
{
    struct Row {
        const char* name;
        oxController::RepeatType repeat;
        double minTime, maxTime, frequency, phase, application, expected;
    };
    // For 4.5 in [1, 3], the offset 3.5 is one whole period of 2 plus 1.5. Wrap gives 1 + 1.5 =
    // 2.5; cycle is in odd period 1 and runs back, giving 3 - 1.5 = 1.5. For 0.5 the offset -0.5
    // falls in period -1, also odd, with remainder 1.5, so cycle gives 1.5 again. When maxTime is
    // not above minTime there is no period to divide by, and minTime is the answer.
    const Row rows[] = {
        {"clamp below", oxController::RT_CLAMP, 0, 2, 1, 0, -1, 0},
        {"clamp inside", oxController::RT_CLAMP, 0, 2, 1, 0, 1, 1},
        {"clamp above", oxController::RT_CLAMP, 0, 2, 1, 0, 5, 2},
        {"wrap", oxController::RT_WRAP, 1, 3, 1, 0, 4.5, 2.5},
        {"cycle runs back in odd periods", oxController::RT_CYCLE, 1, 3, 1, 0, 4.5, 1.5},
        {"cycle runs forward in even periods", oxController::RT_CYCLE, 1, 3, 1, 0, 6.5, 2.5},
        {"cycle before the interval runs back", oxController::RT_CYCLE, 1, 3, 1, 0, 0.5, 1.5},
        {"wrap of an empty interval", oxController::RT_WRAP, 2, 2, 1, 0, 7, 2},
        {"cycle of an inverted interval", oxController::RT_CYCLE, 3, 1, 1, 0, 7, 3},
        {"frequency and phase", oxController::RT_CLAMP, 0, 10, 2, 0.5, 1, 2.5},
    };
    oxPointer<oxKeyframeController> c = new oxKeyframeController;
    for (const Row& row : rows) {
        c->repeatType = row.repeat;
        c->minTime = row.minTime;
        c->maxTime = row.maxTime;
        c->frequency = row.frequency;
        c->phase = row.phase;
        EXPECT_DOUBLE_EQ(c->GetControlTime(row.application), row.expected) << "case " << row.name;
    }
}

// Update's return value tells whether the gate let the time through, not whether anything was
// written: this controller has no object or keys and still returns true. Being inactive outranks
// the forcing time.
TEST(ControllerTiming, GateRefusesRepeatsAndInactiveControllers)
{
    oxPointer<oxKeyframeController> c = new oxKeyframeController;
    EXPECT_TRUE(c->Update(1.0));
    EXPECT_FALSE(c->Update(1.0)) << "time already handled";
    EXPECT_TRUE(c->Update(oxController::kForceUpdate));
    EXPECT_TRUE(c->Update(oxController::kForceUpdate)) << "the forcing time always passes";
    EXPECT_TRUE(c->Update(2.0));
    c->active = false;
    EXPECT_FALSE(c->Update(3.0));
    EXPECT_FALSE(c->Update(oxController::kForceUpdate));
}

// Whichever direction the cached walk comes from, the keys it lands between
// give the value a fresh search gives.
TEST(KeyframeSearch, CachedWalksAgreeWithFreshSearches)
{
    const float times[] = {0.0f, 1.0f, 2.0f, 4.0f, 8.0f};
    const float values[] = {10.0f, 20.0f, 40.0f, 80.0f, 160.0f};
    const float probes[] = {-1.0f, 0.5f, 3.0f, 7.9f, 9.0f, 2.0f, 1.5f, 0.0f, 4.0f, 1.0f, 6.0f, 0.2f, 8.0f};
    // Values are compared instead of indices because a time exactly on a key has two valid
    // descriptions. Time 2 may be keys 1 and 2 with u = 1, or keys 2 and 3 with u = 0; both give
    // 40.
    const auto valueAt = [&](float u, int i0, int i1) { return values[i0] + u * (values[i1] - values[i0]); };
    // Carried from probe to probe, so each search starts where the last one ended; the unsorted
    // probes make it walk both forwards and backwards. The fresh index restarts at 0 each time.
    int cached = 0;
    for (float c : probes) {
        int fresh = 0;
        float uCached = -1, uFresh = -1;
        int a0 = -1, a1 = -1, b0 = -1, b1 = -1;
        oxKeyframeController::GetKeyInfo(c, 5, times, cached, uCached, a0, a1);
        oxKeyframeController::GetKeyInfo(c, 5, times, fresh, uFresh, b0, b1);
        EXPECT_FLOAT_EQ(valueAt(uCached, a0, a1), valueAt(uFresh, b0, b1)) << "time " << c;
        EXPECT_GE(a0, 0) << "time " << c;
        EXPECT_LE(a0, a1) << "time " << c;
        EXPECT_LT(a1, 5) << "time " << c;
        // The two indices are neighbours or the same key, so a blend never skips over a key.
        EXPECT_LE(a1 - a0, 1) << "time " << c;
        EXPECT_GE(uCached, 0.0f) << "time " << c;
        EXPECT_LE(uCached, 1.0f) << "time " << c;
    }
    // On inner keys, from either side: exactly that key's value.
    for (int from : {0, 4}) {
        int cache = from;
        float u = 0;
        int i0 = 0, i1 = 0;
        oxKeyframeController::GetKeyInfo(2.0f, 5, times, cache, u, i0, i1);
        // Exact equality is intended: 20 + 1 * 20 and 40 + 0 * 40 both come to 40 without
        // rounding.
        EXPECT_EQ(valueAt(u, i0, i1), 40.0f) << "from " << from;
    }
    // A cache left by a longer array never indexes past a shorter one.
    int stale = 40;
    float u = 0;
    int i0 = 0, i1 = 0;
    // Index 40 is far beyond the five keys. Time 3 lies between key 2 at time 2 and key 3 at time
    // 4, so the search must recover and report that pair.
    oxKeyframeController::GetKeyInfo(3.0f, 5, times, stale, u, i0, i1);
    EXPECT_EQ(i0, 2);
    EXPECT_EQ(i1, 3);
}

TEST(KeyframeSlerp, EqualAndOppositeKeysStayFinite)
{
    const Quaternion<float> q(1, 0, 0, 0);
    // Equal keys enclose a zero angle, whose sine cannot be divided by. The key itself has to come
    // back, whatever the blend factor.
    const Quaternion<float> r = oxKeyframeController::Slerp(0.3f, q, q);
    EXPECT_EQ(r.W(), 1.0f);
    EXPECT_EQ(r.X(), 0.0f);

    // The two ends of one diameter: the same rotation, and a vanishing sine.
    const Quaternion<float> opposite(-1, 0, 0, 0);
    const Quaternion<float> s = oxKeyframeController::Slerp(0.5f, q, opposite);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(s[i])) << "component " << i;
    // Either sign is accepted, since a quaternion and its negative describe the same rotation.
    EXPECT_FLOAT_EQ(std::fabs(s.W()), 1.0f);

    // A quarter turn about Z, halfway: an eighth of a turn.
    const float h = std::sqrt(0.5f);
    // A unit quaternion holds the cosine and sine of half its angle. The 90 degree key is
    // therefore (h, 0, 0, h), and the 45 degree result shows up as the cosine and sine of PI / 8.
    const Quaternion<float> half = oxKeyframeController::Slerp(0.5f, q, Quaternion<float>(h, 0, 0, h));
    EXPECT_NEAR(half.W(), std::cos(Wm4::Math<float>::PI / 8), 1e-6f);
    EXPECT_NEAR(half.Z(), std::sin(Wm4::Math<float>::PI / 8), 1e-6f);
}

TEST(KeyframeUpdate, InterpolatesEachChannelBetweenItsKeys)
{
    KeyframeRig rig;
    // One times array drives both translation and rotation, while scale has its own times, so the
    // channels must be searched independently.
    oxFloatArray* shared = test::makeFloatArray({0.0f, 2.0f});
    rig.controller->translationTimes = shared;
    rig.controller->rotationTimes = shared;
    rig.controller->translationData = test::makeVector3Array({{0, 0, 0}, {2, 4, 6}});
    const float h = std::sqrt(0.5f);
    rig.controller->rotationData = test::makeQuaternionArray({{1, 0, 0, 0}, {h, 0, 0, h}});
    rig.controller->scaleTimes = test::makeFloatArray({0.0f, 1.0f, 3.0f});
    rig.controller->scaleData = test::makeVector3Array({{1, 1, 1}, {3, 3, 3}, {3, 1, 3}});

    // At time 1 the shared channels are halfway from 0 to 2: translation is half of (2, 4, 6) and
    // rotation is half of 90 degrees, hence cos(PI / 4) in the matrix. Scale sits exactly on its
    // second key.
    ASSERT_TRUE(rig.controller->Update(1.0));
    EXPECT_EQ(rig.local().GetTranslate(), Vector3<float>(1, 2, 3));
    EXPECT_NEAR(rig.local().GetRotate()[0][0], std::cos(Wm4::Math<float>::PI / 4), 1e-6f);
    EXPECT_EQ(rig.local().GetScale(), Vector3<float>(3, 3, 3));
    EXPECT_TRUE(rig.local().IsUniformScale());

    // Scale is now halfway between times 1 and 3, so y blends from 3 to 1 and gives 2. Unequal
    // axes must also clear the uniform flag that the previous update left set.
    ASSERT_TRUE(rig.controller->Update(2.0));
    EXPECT_EQ(rig.local().GetScale(), Vector3<float>(3, 2, 3));
    EXPECT_FALSE(rig.local().IsUniformScale());
    EXPECT_EQ(rig.local().GetTranslate(), Vector3<float>(2, 4, 6)) << "past the last key: the last key";

    ASSERT_TRUE(rig.controller->Update(-5.0));
    EXPECT_EQ(rig.local().GetTranslate(), Vector3<float>(0, 0, 0)) << "before the first key: key 0";
    EXPECT_TRUE(rig.node->getDirtinessFlags() & SF_WORLD_DATA) << "the spatial is marked";
}

TEST(KeyframeUpdate, ShortOrMissingArraysAreSkipped)
{
    struct Row {
        const char* name;
        bool times;
        int keys;
        bool written;
    };
    const Row rows[] = {
        {"fewer keys than times", true, 2, false},
        {"as many keys as times", true, 3, true},
        {"absent times take key 0", false, 1, true},
        {"absent times and empty keys", false, 0, false},
    };
    for (const Row& row : rows) {
        KeyframeRig rig;
        if (row.times)
            rig.controller->translationTimes = test::makeFloatArray({0.0f, 1.0f, 2.0f});
        Vector3<float>* keys = row.keys > 0 ? new Vector3<float>[size_t(row.keys)] : nullptr;
        // Keys start at x = 1, so any key that gets applied is distinguishable from the untouched
        // translation of 0.
        for (int i = 0; i < row.keys; ++i)
            keys[i] = Vector3<float>(float(i + 1), 0, 0);
        rig.controller->translationData = new oxVector3fArray(row.keys, keys);
        // Scale gets times but no data, so every row also covers a channel that has to be skipped
        // without making Update fail.
        rig.controller->scaleTimes = test::makeFloatArray({0.0f});
        EXPECT_TRUE(rig.controller->Update(5.0)) << "case " << row.name;
        EXPECT_EQ(rig.local().GetTranslate()[0] != 0.0f, row.written) << "case " << row.name;
    }

    // A controller of an object that is not a spatial passes and writes nothing.
    oxPointer<oxKeyframeController> loose = new oxKeyframeController;
    oxPointer<oxKeyframeController> other = new oxKeyframeController;
    // The object is set directly to another controller, which has no local transform to write to.
    loose->SetObject(other.get());
    loose->translationData = test::makeVector3Array({{1, 1, 1}});
    EXPECT_TRUE(loose->Update(1.0));
}

TEST(KeyframeStream, RoundTripKeepsSettingsAndSharing)
{
    test::ensureSceneTestFactories();
    KeyframeRig rig;
    rig.node->SetName("animated");
    oxKeyframeController& c = *rig.controller;
    c.repeatType = oxController::RT_CYCLE;
    c.minTime = 0.5;
    c.maxTime = 4.0;
    c.phase = 0.25;
    c.frequency = 2.0;
    c.active = false;
    oxFloatArray* shared = test::makeFloatArray({0.0f, 4.0f});
    c.translationTimes = shared;
    c.rotationTimes = shared;
    c.translationData = test::makeVector3Array({{0, 0, 0}, {1, 2, 3}});
    c.rotationData = test::makeQuaternionArray({{1, 0, 0, 0}, {0, 1, 0, 0}});
    c.Update(1.0);

    // The form has no version gate: every version writes and reads it alike.
    for (uint32_t version : {test::kV403, test::kV520, kV630}) {
        SCOPED_TRACE(testing::Message() << std::hex << "version " << version);
        oxBaseStream sizes;
        sizes.SetVersion(oxStreamVersion::fromPacked(version));
        // Six array links of 8 bytes make up 48 of the 93 bytes, leaving 45 for the timing
        // settings and the object link.
        EXPECT_EQ(c.GetDiskUsed(sizes) - c.oxObject::GetDiskUsed(sizes), 93);
        std::vector<char> bytes = saveControllerRecords(rig.node.get(), version);
        ASSERT_FALSE(bytes.empty()) << "records fill exactly their declared size";

        oxBaseStream load;
        load.SetVersion(oxStreamVersion::fromPacked(version));
        ASSERT_TRUE(load.Load(bytes.data(), bytes.size()));
        ASSERT_EQ(load.GetObjectCount(), 1);
        // The smart pointer has to take the node before RemoveAllToLevel makes the stream let go
        // of its objects.
        oxPointer<oxNode> node = oxStaticCast<oxNode>(load.GetObjectAt(0));
        load.RemoveAllToLevel();
        ASSERT_NE(node.get(), nullptr);
        ASSERT_EQ(node->GetControllerQuantity(), 1);
        oxKeyframeController* back = oxStaticCast<oxKeyframeController>(node->GetController(0));
        ASSERT_NE(back, nullptr);
        // Equals holds although the two controllers are attached to different nodes, so the object
        // link needs its own check below.
        EXPECT_TRUE(back->Equals(&c));
        EXPECT_EQ(back->repeatType, oxController::RT_CYCLE);
        EXPECT_EQ(back->minTime, 0.5);
        EXPECT_EQ(back->phase, 0.25);
        EXPECT_EQ(back->frequency, 2.0);
        EXPECT_FALSE(back->active);
        EXPECT_EQ(back->GetObject(), node.get());
        EXPECT_EQ(back->getLastApplicationTime(), oxController::kForceUpdate) << "not streamed";
        ASSERT_NE(back->translationTimes.get(), nullptr);
        EXPECT_EQ(back->translationTimes.get(), back->rotationTimes.get()) << "sharing kept";
        EXPECT_EQ(back->scaleTimes.get(), nullptr);
        EXPECT_TRUE(back->translationData->Equals(c.translationData.get()));
        EXPECT_TRUE(back->rotationData->Equals(c.rotationData.get()));
    }
}

// A record written field by field; its arrays named by links of the wrong
// type, and an object that does not hold the controller, are dropped.
TEST(KeyframeStream, HandWrittenRecordsLoadAndWrongLinksAreDropped)
{
    test::ensureSceneTestFactories();
    test::oxTestRecordWriter w(kV630);
    w.header("VEB 6.30");
    w.topLevel();
    w.record("oxCore.oxKeyframeController", 0x20, [](test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        test::oxTestControllerFields fields;
        fields.repeatType = 1;
        fields.maxTime = 3.0;
        fields.object = 0x60; // an array: a controlled object, but not one that holds it
        test::writeControllerPart(r, fields);
        // Links are written as times then data, for translation, rotation and scale. 0x40 appears
        // twice: it fits as translation data but not as rotation data, and the two zeros leave
        // scale without arrays.
        for (uint64_t id : {0x30ull, 0x40ull, 0x50ull, 0x40ull, 0ull, 0ull})
            r.u64(id);
    });
    w.record("oxCore.oxFloatArray", 0x30, [](test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(2);
        r.f32(0.0f);
        r.f32(3.0f);
    });
    w.record("oxCore.oxVector3fArray", 0x40, [](test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(2);
        for (float v : {0.f, 0.f, 0.f, 3.f, 6.f, 9.f})
            r.f32(v);
    });
    w.record("oxCore.oxFloatArray", 0x50, [](test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(0);
    });
    // Gives the object link 0x60 a real target, so the link is dropped because of what it names
    // and not because nothing was found.
    w.record("oxCore.oxFloatArray", 0x60, [](test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(0);
    });
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(test::loadStream(w.bytes(), loaded));
    // Five records were written, but only the controller is top level; the arrays are reached
    // through its links.
    ASSERT_EQ(loaded.size(), 1u);
    oxKeyframeController* c = oxStaticCast<oxKeyframeController>(loaded[0].get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->repeatType, oxController::RT_WRAP);
    EXPECT_EQ(c->maxTime, 3.0);
    EXPECT_EQ(c->GetObject(), nullptr) << "the named object does not hold the controller";
    ASSERT_NE(c->translationTimes.get(), nullptr);
    EXPECT_EQ(c->translationData->GetQuantity(), 2);
    EXPECT_NE(c->rotationTimes.get(), nullptr) << "a float array where float times are due";
    EXPECT_EQ(c->rotationData.get(), nullptr) << "a vector array where quaternions are due";
}

TEST(KeyframeClone, SharesArraysAndCopiesTimingButNotTheObject)
{
    KeyframeRig rig;
    rig.controller->maxTime = 7.0;
    rig.controller->translationData = test::makeVector3Array({{1, 2, 3}});
    rig.controller->Update(3.0);
    // A null pointer asks Clone to create the copy; a non-null one, as further down, names an
    // existing object to fill.
    oxRttiInterface* copy = nullptr;
    ASSERT_TRUE(rig.controller->Clone(copy));
    oxPointer<oxKeyframeController> clone = oxStaticCast<oxKeyframeController>(copy);
    ASSERT_NE(clone.get(), nullptr);
    EXPECT_EQ(clone->translationData.get(), rig.controller->translationData.get());
    EXPECT_EQ(clone->maxTime, 7.0);
    EXPECT_EQ(clone->GetObject(), nullptr);
    // A clone takes over the last application time, whereas a loaded controller starts again from
    // kForceUpdate.
    EXPECT_EQ(clone->getLastApplicationTime(), 3.0);
    EXPECT_TRUE(clone->Equals(rig.controller.get()));

    oxRttiInterface* wrongTarget = new oxNode;
    // Keeps the node owned while Clone is handed its raw pointer, and releases it at the end of
    // the test.
    oxPointer<oxNode> keep = static_cast<oxNode*>(wrongTarget);
    EXPECT_FALSE(rig.controller->Clone(wrongTarget));
    oxBaseStream stream;
    EXPECT_EQ(oxController::Factory(stream), nullptr) << "the base makes nothing";
}
