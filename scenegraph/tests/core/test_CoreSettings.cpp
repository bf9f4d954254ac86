/*
 * Checks the settings object through its defaults, its stream format, assignment, equality and
 * cloning. Most tests fill an object with values unlike the defaults, pass it through a stream or
 * a copy, and read the getters back to see what survived. Memory streams carry no header here, so
 * the writer and the reader must be given the same version. Two shadow modes are stored from
 * version 5.20 on, which is why sizes and contents are checked on both sides of that step.
 */
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/core/oxCoreSettings.h"
#include "scenegraph/io/oxFileStreamMeshDriver.h"
#include "scenegraph/testsupport/oxTestFactories.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace ox;

namespace {

class CoreSettingsTest : public ::testing::Test {
protected:
    // Factories are registered once, before the first test, because loading creates objects
    // through them.
    static void SetUpTestSuite()
    {
        ox::test::ensureTestFactories();
        oxCoreSettings::RegisterFactory();
    }
};

// Saves one object into a memory stream of the given version (no header). The
// stream takes a reference: the object must be held by the caller.
std::vector<char> saveRecord(oxCoreSettings& settings, oxStreamVersion version)
{
    // With a count of zero, the stream's own reference would be the last one, and its release
    // would delete an object the caller still uses.
    EXPECT_GT(settings.GetReferences(), 0);
    oxBaseStream stream;
    stream.SetVersion(version);
    stream.InsertTopLevel(&settings);
    char* buffer = nullptr;
    uint64_t size = 0;
    EXPECT_TRUE(stream.Save(buffer, size));
    std::vector<char> bytes(buffer, buffer + size);
    // Save hands over an array that the caller must free, so the bytes are copied out first.
    delete[] buffer;
    return bytes;
}

// The one top-level object of a memory stream.
oxPointer<oxCoreSettings> loadRecord(std::vector<char> bytes, oxStreamVersion version)
{
    // The bytes come in by value because Load is given a writable pointer. The returned smart
    // pointer takes its reference before the local stream is destroyed. A failed load, or an
    // object count other than one, gives null.
    oxBaseStream stream;
    stream.SetVersion(version);
    if (!stream.Load(bytes.data(), bytes.size()) || stream.GetObjectCount() != 1)
        return nullptr;
    return oxStaticCast<oxCoreSettings>(stream.GetObjectAt(0));
}

// Yields the raw memory of a value in host byte order. The argument's type fixes the width, so
// callers spell out int32_t or uint32_t to match the stored field.
template <class T>
std::string bytesOf(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A stored string is a four-byte length followed by its characters without a terminator, so "sun"
// takes 4 + 3 = 7 bytes.
std::string streamString(const std::string& text)
{
    return bytesOf(int32_t(text.size())) + text;
}

// Finds the bytes at any position, so the needle must be long enough not to match by chance.
bool contains(const std::vector<char>& haystack, const std::string& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Every value set here differs from the one in expectDefaults, so a field that is lost or skipped
// shows up as its default. The disk size test also counts on the lengths of these names and the
// number of list entries; changing them changes its sums.
void fillNonDefault(oxCoreSettings& s)
{
    s.addLightItem({"sun", 0.25f, 0.5f, 0.75f, true});
    s.addLightItem({"lamp", 1.0f, 2.0f, 3.0f, false});
    s.addGlowingItem("screen");
    s.setParticleNumber(7);
    s.setPQuality(static_cast<oxCoreSettings::ParticleQuality>(3));
    s.setParticleSoftness(0.5f);
    s.setMultiresolutionFactor(4);
    s.setMultiresolutionThreshold(0.125f);
    s.setZBufferNSampling(8);
    s.setApproximateZBuffer(true);
    s.addRTTItem({"mirror", "cam", 2, 256, 128});
    s.setBilinearFiltering(false);
    s.setAAActivated(true);
    s.setAircraftVisitReflection(true);
    s.setUseShadow(false);
    s.setHDAAMode(5);
    s.setLDAAMode(6);
    s.setHDShadowMode(9);
    s.setLDShadowMode(10);
    s.setTrianglesPerLeaf(11);
    s.setShapeThresHold(12);
    s.setCoreNumber(13);
    s.setHDViewport({1920u, 1080u});
    s.setSDViewport({640u, 480u});
}

// Used for a new object, a reloaded one and a clone, so a changed constructor default has to be
// changed here for all of them.
void expectDefaults(const oxCoreSettings& s)
{
    EXPECT_TRUE(s.getLightItems().empty());
    EXPECT_TRUE(s.getGlowingItems().empty());
    EXPECT_TRUE(s.getRTTItems().empty());
    EXPECT_EQ(s.getMaxParticleNumber(), 100);
    EXPECT_EQ(s.getPQuality(), 0);
    uint32_t softnessBits;
    const float softness = s.getParticleSoftness();
    // Comparing the bits pins the exact float nearest to 0.001, with no tolerance.
    std::memcpy(&softnessBits, &softness, 4);
    EXPECT_EQ(softnessBits, 0x3A83126Fu);
    EXPECT_EQ(s.getMultiresolutionFactor(), 1);
    EXPECT_EQ(s.getMultiresolutionThreshold(), 1.0f);
    EXPECT_EQ(s.getZBufferNSampling(), 0);
    EXPECT_FALSE(s.getApproximateZBuffer());
    EXPECT_TRUE(s.getBilinearFiltering());
    EXPECT_FALSE(s.getAAActivated());
    EXPECT_FALSE(s.getAircraftVisitReflection());
    EXPECT_TRUE(s.getUseShadow());
    EXPECT_EQ(s.getHDAAMode(), 0u);
    EXPECT_EQ(s.getLDAAMode(), 0u);
    EXPECT_EQ(s.getHDShadowMode(), 0u);
    EXPECT_EQ(s.getLDShadowMode(), 0u);
    EXPECT_EQ(s.getTrianglesPerLeaf(), 5u);
    EXPECT_EQ(s.getShapeThresHold(), 30u);
    EXPECT_EQ(s.getCoreNumber(), 2u);
    EXPECT_EQ(s.getHDViewport(), (Wm4::Vector2<unsigned int>(800u, 600u)));
    EXPECT_EQ(s.getSDViewport(), (Wm4::Vector2<unsigned int>(320u, 240u)));
}

} // namespace

TEST_F(CoreSettingsTest, DefaultsAndNoNameOrControllers)
{
    oxCoreSettings s;
    expectDefaults(s);
    // Setting a name has no effect: the getter still answers an empty string.
    s.SetName("ignored");
    EXPECT_EQ(s.GetName(), "");
    EXPECT_FALSE(s.AttachController(nullptr));
    EXPECT_EQ(s.GetControllerQuantity(), 0);
    EXPECT_STREQ(oxCoreSettings::TYPE.GetName(), "oxCore.oxCoreSettings");
    EXPECT_EQ(oxCoreSettings::TYPE.GetBaseType(), &oxObject::TYPE);
}

TEST_F(CoreSettingsTest, RoundTripThroughTheSceneStreamDriver)
{
    oxCoreSettings* source = new oxCoreSettings;
    fillNonDefault(*source);
    ox::test::oxTestMemoryDevice device;
    oxFileStreamMeshDriver driver;
    // This reference keeps the source alive while the driver saves it.
    oxPointer<oxObject> saved = source;
    ASSERT_TRUE(driver.saveMeshes({saved}, device, nullptr, oxVariantMapImpl(), false));

    // Reading uses a second device built from the written bytes, so it does not depend on where
    // the first one's position ended.
    ox::test::oxTestMemoryDevice input(device.bytes());
    std::vector<oxPointer<oxObject>> out;
    oxCatalog<oxImage> images("images");
    ASSERT_TRUE(driver.loadMeshes(out, input, nullptr, oxVariantMapImpl(), images));
    ASSERT_EQ(out.size(), 1u);
    const oxCoreSettings* loaded = oxStaticCast<oxCoreSettings>(out[0].get());
    ASSERT_NE(loaded, nullptr);

    ASSERT_EQ(loaded->getLightItems().size(), 2u);
    const LightItem& sun = loaded->getLightItems()[0];
    EXPECT_EQ(sun.lightName, "sun");
    // The three floats differ from each other, so two fields swapped between writing and reading
    // would be noticed.
    EXPECT_EQ(sun.shadowDegradation, 0.25f);
    EXPECT_EQ(sun.bleedValue, 0.5f);
    EXPECT_EQ(sun.extraValue, 0.75f);
    EXPECT_TRUE(sun.highQualityShadow);
    EXPECT_EQ(loaded->getLightItems()[1].lightName, "lamp");
    EXPECT_EQ(loaded->getGlowingItems(), std::vector<std::string>{"screen"});
    ASSERT_EQ(loaded->getRTTItems().size(), 1u);
    const RTTItem& rtt = loaded->getRTTItems()[0];
    EXPECT_EQ(rtt.objectName, "mirror");
    EXPECT_EQ(rtt.cameraName, "cam");
    EXPECT_EQ(rtt.frequency, 2);
    EXPECT_EQ(rtt.resX, 256);
    EXPECT_EQ(rtt.resY, 128);
    EXPECT_EQ(loaded->getMaxParticleNumber(), 7);
    EXPECT_EQ(loaded->getPQuality(), 3);
    EXPECT_EQ(loaded->getParticleSoftness(), 0.5f);
    EXPECT_EQ(loaded->getMultiresolutionFactor(), 4);
    EXPECT_EQ(loaded->getMultiresolutionThreshold(), 0.125f);
    EXPECT_EQ(loaded->getZBufferNSampling(), 8);
    EXPECT_TRUE(loaded->getApproximateZBuffer());
    EXPECT_FALSE(loaded->getBilinearFiltering());
    EXPECT_TRUE(loaded->getAAActivated());
    EXPECT_TRUE(loaded->getAircraftVisitReflection());
    EXPECT_FALSE(loaded->getUseShadow());
    EXPECT_EQ(loaded->getHDAAMode(), 5u);
    EXPECT_EQ(loaded->getLDAAMode(), 6u);
    EXPECT_EQ(loaded->getHDShadowMode(), 9u);
    EXPECT_EQ(loaded->getLDShadowMode(), 10u);
    EXPECT_EQ(loaded->getTrianglesPerLeaf(), 11u);
    EXPECT_EQ(loaded->getShapeThresHold(), 12u);
    // The source held 13, while the loaded object keeps the 2 from its constructor.
    EXPECT_EQ(loaded->getCoreNumber(), 2u); // not streamed
    EXPECT_EQ(loaded->getHDViewport(), (Wm4::Vector2<unsigned int>(1920u, 1080u)));
    EXPECT_EQ(loaded->getSDViewport(), (Wm4::Vector2<unsigned int>(640u, 480u)));
}

TEST_F(CoreSettingsTest, DefaultObjectRoundTripsAtNewestVersion)
{
    oxPointer<oxCoreSettings> source = new oxCoreSettings;
    // The same version goes to both calls because the bytes themselves do not tell it.
    const oxStreamVersion v630(6, 30);
    oxPointer<oxCoreSettings> loaded = loadRecord(saveRecord(*source, v630), v630);
    ASSERT_NE(loaded.get(), nullptr);
    expectDefaults(*loaded);
}

TEST_F(CoreSettingsTest, StoredFieldOrder)
{
    oxPointer<oxCoreSettings> s = new oxCoreSettings;
    // Distinct numbers make the stored order visible, since a search for the expected run of bytes
    // fails if any two fields trade places.
    s->addLightItem({"sun", 0.25f, 0.5f, 0.75f, true});
    s->addRTTItem({"mirror", "cam", 2, 256, 128});
    const std::vector<char> bytes = saveRecord(*s, oxStreamVersion(6, 30));
    // Light: name, flag, extra, degradation, bleed.
    EXPECT_TRUE(contains(bytes, bytesOf(int32_t(1)) + streamString("sun") + char(1) + bytesOf(0.75f) + bytesOf(0.25f) +
                                    bytesOf(0.5f)));
    // Render-to-texture: frequency, resolution, camera, object.
    EXPECT_TRUE(contains(bytes, bytesOf(int32_t(1)) + bytesOf(int32_t(2)) + bytesOf(int32_t(256)) +
                                    bytesOf(int32_t(128)) + streamString("cam") + streamString("mirror")));
    // The record ends with the viewports and the two shadow modes.
    const std::string tail = bytesOf(uint32_t(800)) + bytesOf(uint32_t(600)) + bytesOf(uint32_t(320)) +
                             bytesOf(uint32_t(240)) + bytesOf(uint32_t(0)) + bytesOf(uint32_t(0));
    // Without this check, a record shorter than the 24-byte tail would make the iterator below
    // start before the beginning.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(std::string(bytes.end() - tail.size(), bytes.end()), tail);
}

TEST_F(CoreSettingsTest, DiskSizeMatchesWhatIsWrittenAtEachVersion)
{
    // This object is only measured, so it can live on the stack; the filled one is also saved and
    // therefore needs a holder.
    oxCoreSettings empty;
    oxPointer<oxCoreSettings> heldFull = new oxCoreSettings;
    oxCoreSettings& full = *heldFull;
    fillNonDefault(full);
    // 5.19 and 5.20 lie on either side of the version that added the shadow modes.
    for (const oxStreamVersion version : {oxStreamVersion(6, 30), oxStreamVersion(5, 19), oxStreamVersion(5, 20)}) {
        SCOPED_TRACE(version.GetMinor());
        oxBaseStream stream;
        stream.SetVersion(version);
        // The qualified call measures the base class part alone, so the sums below cover just what
        // the settings add.
        const int base = empty.oxObject::GetDiskUsed(stream);
        // The shadow modes are two four-byte values, present from 5.20 on.
        const int modes = version >= oxStreamVersion(5, 20) ? 8 : 0;
        EXPECT_EQ(empty.GetDiskUsed(stream), base + 73 + modes);
        // Two lights (3 + 17, 4 + 17), one glowing item (6 + 4), one RTT item (6 + 3 + 20).
        EXPECT_EQ(full.GetDiskUsed(stream), base + 73 + modes + 20 + 21 + 10 + 29);
        // The stream refuses a save whose declared size differs from the bytes written.
        EXPECT_FALSE(saveRecord(full, version).empty());
    }
    oxBaseStream v630;
    v630.SetVersion(oxStreamVersion(6, 30));
    // 73 fixed bytes and 8 for the shadow modes.
    EXPECT_EQ(empty.GetDiskUsed(v630) - empty.oxObject::GetDiskUsed(v630), 81);
}

TEST_F(CoreSettingsTest, OldRecordsCarryNoShadowModes)
{
    oxPointer<oxCoreSettings> held = new oxCoreSettings;
    oxCoreSettings& source = *held;
    // Neighbouring values 3 and 4 form an eight-byte pattern that can be searched for in the raw
    // record.
    source.setHDShadowMode(3);
    source.setLDShadowMode(4);
    const oxStreamVersion v519(5, 19);
    const std::vector<char> old = saveRecord(source, v519);
    const std::vector<char> current = saveRecord(source, oxStreamVersion(6, 30));
    EXPECT_FALSE(contains(old, bytesOf(uint32_t(3)) + bytesOf(uint32_t(4))));
    EXPECT_TRUE(contains(current, bytesOf(uint32_t(3)) + bytesOf(uint32_t(4))));

    // Read as 5.19, the record has no modes to offer, so both stay at the constructor's zero
    // instead of 3 and 4.
    oxPointer<oxCoreSettings> loaded = loadRecord(old, v519);
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(loaded->getHDShadowMode(), 0u);
    EXPECT_EQ(loaded->getLDShadowMode(), 0u);
}

TEST_F(CoreSettingsTest, LoadReplacesTheLists)
{
    oxPointer<oxCoreSettings> held = new oxCoreSettings;
    oxCoreSettings& source = *held;
    source.addLightItem({"a", 1, 2, 3, false});
    source.addLightItem({"b", 4, 5, 6, true});
    const std::vector<char> bytes = saveRecord(source, oxStreamVersion(6, 30));

    oxCoreSettings target;
    // The target begins with entries in all three lists, so anything left over from before would
    // be seen.
    fillNonDefault(target);
    oxBaseStream stream;
    stream.SetVersion(oxStreamVersion(6, 30));
    std::vector<char> copy = bytes;
    ASSERT_TRUE(stream.Load(copy.data(), copy.size()));
    // The stream stays in scope while this plain pointer is used, because the pointer holds no
    // reference of its own.
    const oxCoreSettings* loaded = oxStaticCast<oxCoreSettings>(stream.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    // Lists are replaced, not extended: two lights remain rather than four, and the empty lists of
    // the source clear those of the target.
    target = *loaded;
    ASSERT_EQ(target.getLightItems().size(), 2u);
    EXPECT_EQ(target.getLightItems()[0].lightName, "a");
    EXPECT_EQ(target.getLightItems()[1].lightName, "b");
    EXPECT_TRUE(target.getGlowingItems().empty());
    EXPECT_TRUE(target.getRTTItems().empty());
}

TEST_F(CoreSettingsTest, DamagedListCountsFailTheLoad)
{
    oxPointer<oxCoreSettings> held = new oxCoreSettings;
    oxCoreSettings& source = *held;
    source.addGlowingItem("x");
    std::vector<char> bytes = saveRecord(source, oxStreamVersion(6, 30));
    // Searching for the count together with the entry finds the right four bytes; a bare 1 could
    // occur elsewhere in the record.
    const std::string count = bytesOf(int32_t(1)) + streamString("x");
    auto at = std::search(bytes.begin(), bytes.end(), count.begin(), count.end());
    ASSERT_NE(at, bytes.end());
    // One count is negative and the other is far larger than the record could hold; both must make
    // Load answer false.
    for (const int32_t damaged : {int32_t(-1), int32_t(0x7FFFFFFF)}) {
        std::vector<char> copy = bytes;
        // The iterator belongs to the undamaged bytes, so its offset is used to reach the same
        // place in the copy.
        std::memcpy(&copy[size_t(at - bytes.begin())], &damaged, 4);
        oxBaseStream stream;
        stream.SetVersion(oxStreamVersion(6, 30));
        EXPECT_FALSE(stream.Load(copy.data(), copy.size())) << damaged;
    }
}

TEST_F(CoreSettingsTest, AssignmentCopiesListsAndParticleValuesOnly)
{
    oxCoreSettings source;
    fillNonDefault(source);
    oxCoreSettings target;
    // The source differs from the defaults in every setting, so each getter below tells whether a
    // value was copied (7 particles) or kept (an 800 by 600 viewport).
    target = source;
    EXPECT_EQ(target.getLightItems().size(), 2u);
    EXPECT_EQ(target.getGlowingItems().size(), 1u);
    EXPECT_EQ(target.getRTTItems().size(), 1u);
    EXPECT_EQ(target.getMaxParticleNumber(), 7);
    EXPECT_EQ(target.getPQuality(), 3);
    EXPECT_EQ(target.getParticleSoftness(), 0.5f);
    EXPECT_EQ(target.getMultiresolutionFactor(), 4);
    EXPECT_EQ(target.getMultiresolutionThreshold(), 0.125f);
    EXPECT_EQ(target.getZBufferNSampling(), 8);
    EXPECT_TRUE(target.getApproximateZBuffer());
    // Flags, modes, viewports and core number keep their values.
    EXPECT_TRUE(target.getBilinearFiltering());
    EXPECT_FALSE(target.getAAActivated());
    EXPECT_TRUE(target.getUseShadow());
    EXPECT_EQ(target.getHDAAMode(), 0u);
    EXPECT_EQ(target.getHDShadowMode(), 0u);
    EXPECT_EQ(target.getTrianglesPerLeaf(), 5u);
    EXPECT_EQ(target.getCoreNumber(), 2u);
    EXPECT_EQ(target.getHDViewport(), (Wm4::Vector2<unsigned int>(800u, 600u)));
}

TEST_F(CoreSettingsTest, EqualityIgnoresValuesAndCloneCopiesNothing)
{
    oxPointer<oxCoreSettings> a = new oxCoreSettings;
    fillNonDefault(*a);
    oxPointer<oxCoreSettings> b = new oxCoreSettings;
    oxPointer<oxObject> node = new ox::test::oxTestNode(1);
    // One object is filled and the other is untouched, yet they compare equal; an object of
    // another type or null does not.
    EXPECT_TRUE(a->Equals(b.get()));
    EXPECT_FALSE(a->Equals(node.get()));
    EXPECT_FALSE(a->Equals(nullptr));

    // A null target asks Clone to create the object, which the smart pointer below then holds.
    oxRttiInterface* target = nullptr;
    ASSERT_TRUE(a->Clone(target));
    oxPointer<oxCoreSettings> clone = oxStaticCast<oxCoreSettings>(target);
    ASSERT_NE(clone.get(), nullptr);
    expectDefaults(*clone);

    // A target of a different type is refused.
    oxRttiInterface* wrong = node.get();
    EXPECT_FALSE(a->Clone(wrong));
    oxRttiInterface* existing = b.get();
    EXPECT_TRUE(a->Clone(existing));
    // Cloning into an existing object succeeds without copying: the count stays 100, not the 7 of
    // the source.
    EXPECT_EQ(b->getMaxParticleNumber(), 100);
}
