#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/metadata/oxCommonInterface.h"
#include "scenegraph/metadata/oxDecalMetadata.h"
#include "scenegraph/metadata/oxMultiScreenMetaData.h"
#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "scenegraph/metadata/oxWorldUnitsMetaData.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ox;
using ox::test::kV600;
using ox::test::kV630;
using ox::test::oxTestRecordWriter;

namespace {

// The bytes of the only top-level record that follow its object part.
std::vector<char> furtherRecordBody(const std::vector<char>& bytes, const std::string& typeName)
{
    const size_t start = 9 + (4 + 9) + (4 + typeName.size()) + 4 + 8 + 8;
    return start <= bytes.size() ? std::vector<char>(bytes.begin() + long(start), bytes.end()) : std::vector<char>();
}

std::vector<int32_t> furtherInts(const std::vector<char>& bytes)
{
    std::vector<int32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

template <class T>
oxPointer<T> furtherRoundTrip(oxRttiInterface* object)
{
    std::vector<oxPointer<oxObject>> loaded;
    EXPECT_TRUE(test::loadStream(test::saveStream({object}, kV630), loaded));
    if (loaded.size() != 1)
        return nullptr;
    return oxStaticCast<T>(loaded[0].get());
}

oxDecalMetadata::Decal furtherDecal(int kind)
{
    oxDecalMetadata::Decal decal;
    decal.kind = kind;
    decal.fields[0] = float(kind);
    decal.name = "decal " + std::to_string(kind);
    return decal;
}

} // namespace

TEST(WorldUnitsMetaData, DefaultsToMillimetresAndStoresEightBytes)
{
    test::ensureSceneTestFactories();
    oxPointer<oxWorldUnitsMetaData> units = new oxWorldUnitsMetaData;
    EXPECT_EQ(units->GetMetadataType(), 2);
    EXPECT_EQ(units->getValue(), 0.001);
    const std::vector<char> body =
        furtherRecordBody(test::saveStream({units.get()}, kV630), "oxCore.oxWorldUnitsMetaData");
    ASSERT_EQ(body.size(), 8u);
    double stored = 0.0;
    std::memcpy(&stored, body.data(), 8);
    EXPECT_EQ(stored, 0.001);

    units->setValue(0.1);
    oxPointer<oxWorldUnitsMetaData> back = furtherRoundTrip<oxWorldUnitsMetaData>(units.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getValue(), 0.1);
    oxRttiInterface* created = nullptr;
    ASSERT_TRUE(units->Clone(created));
    oxPointer<oxWorldUnitsMetaData> copy = oxStaticCast<oxWorldUnitsMetaData>(created);
    EXPECT_EQ(copy->getValue(), 0.1);
    EXPECT_TRUE(oxPointer<oxWorldUnitsMetaData>(new oxWorldUnitsMetaData(3.0))->Equals(units.get()))
        << "values are not compared";
}

TEST(CommonInterfaceMetaData, CameraLinkAndSettingsSurviveReload)
{
    test::ensureSceneTestFactories();
    oxPointer<oxCommonInterface> bare = new oxCommonInterface;
    EXPECT_EQ(bare->GetMetadataType(), 10);
    EXPECT_EQ(bare->getRTTFrequency(), 25);
    bare->setRTT(true);
    bare->setResX(640);
    bare->setResY(480);
    const std::vector<char> body = furtherRecordBody(test::saveStream({bare.get()}, kV630), "oxCore.oxCommonInterface");
    ASSERT_EQ(body.size(), 21u);
    EXPECT_EQ(body[0], 1);
    EXPECT_EQ(std::vector<char>(body.begin() + 13, body.end()), std::vector<char>(8, 0)) << "zero camera link";
    oxPointer<oxCommonInterface> bareBack = furtherRoundTrip<oxCommonInterface>(bare.get());
    ASSERT_NE(bareBack, nullptr);
    EXPECT_EQ(bareBack->getRTTCamera().get(), nullptr);
    EXPECT_TRUE(bareBack->getRTT());
    EXPECT_EQ(bareBack->getResX(), 640);
    EXPECT_EQ(bareBack->getResY(), 480);
    EXPECT_TRUE(bareBack->Equals(bare.get()));

    // A node whose settings name the camera node below it.
    oxPointer<oxNode> root = new oxNode;
    oxCameraNode* cameraNode = new oxCameraNode(new oxCamera, oxCameraNode::FACING_MINUS_Z);
    root->attachChild(cameraNode);
    oxCommonInterface* settings = new oxCommonInterface;
    settings->setRTTCamera(cameraNode);
    settings->setRTTFrequency(5);
    root->setMetadata(settings);
    EXPECT_EQ(cameraNode->GetReferences(), 2);
    settings->setRTTCamera(cameraNode);
    EXPECT_EQ(cameraNode->GetReferences(), 2) << "the same camera again takes no reference";

    oxPointer<oxNode> back = furtherRoundTrip<oxNode>(root.get());
    ASSERT_NE(back, nullptr);
    oxCommonInterface* loaded = oxStaticCast<oxCommonInterface>(back->findMetadata(oxCommonInterface::MetadataTypeId));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->getRTTCamera().get(), nullptr);
    EXPECT_EQ(loaded->getRTTCamera().get(), back->getChild(0)) << "the camera node the stream restored";
    EXPECT_EQ(loaded->getRTTFrequency(), 5);
    EXPECT_FALSE(loaded->Equals(settings)) << "another camera node object";

    oxRttiInterface* created = nullptr;
    ASSERT_TRUE(settings->Clone(created));
    oxPointer<oxCommonInterface> copy = oxStaticCast<oxCommonInterface>(created);
    EXPECT_EQ(copy->getRTTCamera().get(), nullptr) << "the camera is not copied";
    EXPECT_EQ(copy->getRTTFrequency(), 5);
}

TEST(MultiScreenMetaData, RecordIsExactAndTheMasterFlagStaysBehind)
{
    test::ensureSceneTestFactories();
    oxPointer<oxMultiScreenMetaData> screens = new oxMultiScreenMetaData;
    EXPECT_EQ(screens->GetMetadataType(), 8);
    EXPECT_FALSE(screens->hasCoordinates());
    screens->addCoordinates(1, 2);
    screens->addCoordinates(3, 4);
    screens->setMaster(true);
    EXPECT_EQ(furtherInts(furtherRecordBody(test::saveStream({screens.get()}, kV630), "oxCore.oxMultiScreenMetaData")),
              (std::vector<int32_t>{2, 1, 3, 2, 2, 4, 0, 0}));
    oxPointer<oxMultiScreenMetaData> back = furtherRoundTrip<oxMultiScreenMetaData>(screens.get());
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->isMaster());
    std::vector<int> xs, ys;
    back->getCoordinates(xs, ys);
    EXPECT_EQ(xs, (std::vector<int>{1, 3}));
    EXPECT_EQ(ys, (std::vector<int>{2, 4}));
    EXPECT_TRUE(back->Equals(screens.get()));

    // Lists of different lengths, as only a damaged or older writer leaves them.
    oxTestRecordWriter w(kV600);
    w.header("VEB 6.00");
    w.topLevel();
    w.record("oxCore.oxMultiScreenMetaData", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(2);
        r.i32(10);
        r.i32(20);
        r.i32(1);
        r.i32(11);
        r.i32(1920);
        r.i32(1080);
    });
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(test::loadStream(w.bytes(), loaded));
    ASSERT_EQ(loaded.size(), 1u);
    oxMultiScreenMetaData* uneven = oxStaticCast<oxMultiScreenMetaData>(loaded[0].get());
    ASSERT_NE(uneven, nullptr);
    EXPECT_FALSE(uneven->Equals(back.get()));
    int width = 0, height = 0;
    uneven->getTotalSize(width, height);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);

    oxPointer<oxMultiScreenMetaData> target = new oxMultiScreenMetaData;
    target->addCoordinates(7, 8);
    target->setMaster(true);
    oxRttiInterface* into = target.get();
    ASSERT_TRUE(uneven->Clone(into));
    target->getCoordinates(xs, ys);
    EXPECT_EQ(xs, (std::vector<int>{7, 10}));
    EXPECT_EQ(ys, (std::vector<int>{8, 11})) << "pairs only up to the shorter list";
    EXPECT_TRUE(target->isMaster());
    target->getTotalSize(width, height);
    EXPECT_EQ(width, 1920);

    target->clear();
    EXPECT_FALSE(target->hasCoordinates());
    target->getTotalSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(target->isMaster());

    // A count beyond the record fails the load before anything is allocated.
    oxTestRecordWriter bad(kV630);
    bad.header("VEB 6.30");
    bad.topLevel();
    bad.record("oxCore.oxMultiScreenMetaData", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(0x7FFFFFFF);
    });
    loaded.clear();
    EXPECT_FALSE(test::loadStream(bad.bytes(), loaded));
}

TEST(DecalMetaData, TenSlotsReplacedInTurn)
{
    struct Row {
        const char* name;
        bool replace;
        std::vector<int> kinds;
    };
    const std::vector<Row> rows = {
        {"replacing", true, {11, 12, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"dropping", false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Row& row : rows) {
        oxPointer<oxDecalMetadata> decals = new oxDecalMetadata;
        for (int kind = 1; kind <= 12; ++kind)
            decals->addDecal(furtherDecal(kind), row.replace);
        ASSERT_EQ(decals->getDecalNumber(), 10) << "case " << row.name;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(decals->getDecal(i).kind, row.kinds[size_t(i)]) << "case " << row.name << " slot " << i;
    }

    // Clearing keeps the turn where the rotation stopped.
    oxPointer<oxDecalMetadata> decals = new oxDecalMetadata;
    for (int kind = 1; kind <= 13; ++kind)
        decals->addDecal(furtherDecal(kind), true);
    decals->clearDecals();
    EXPECT_EQ(decals->getDecalNumber(), 0);
    for (int kind = 1; kind <= 11; ++kind)
        decals->addDecal(furtherDecal(kind), true);
    EXPECT_EQ(decals->getDecal(3).kind, 11);
    EXPECT_EQ(decals->getDecal(0).kind, 1);
}

TEST(DecalMetaData, ComparesChosenFieldsAndNeverTravels)
{
    test::ensureSceneTestFactories();
    oxDecalMetadata::Decal a = furtherDecal(1);
    oxDecalMetadata::Decal b = a;
    b.fields[6] = 99.0f;
    b.firstBlock[0] = 5.0f;
    EXPECT_EQ(a, b) << "fields 7 to 12 and the blocks take no part";
    b.fields[12] = 1.0f;
    EXPECT_NE(a, b);
    b = a;
    b.name = "other";
    EXPECT_NE(a, b);

    oxPointer<oxDecalMetadata> decals = new oxDecalMetadata;
    EXPECT_EQ(decals->GetMetadataType(), 7);
    decals->addDecal(a, false);
    oxPointer<oxDecalMetadata> copy = new oxDecalMetadata;
    oxRttiInterface* into = copy.get();
    ASSERT_TRUE(decals->Clone(into));
    EXPECT_TRUE(copy->Equals(decals.get()));
    copy->addDecal(a, false);
    EXPECT_FALSE(copy->Equals(decals.get()));

    oxPointer<oxNode> node = new oxNode;
    node->setMetadata(decals.get());
    node->setMetadata(new oxWorldUnitsMetaData(1.0));
    std::vector<oxPointer<oxObject>> loaded;
    ASSERT_TRUE(test::loadStream(test::saveStream({node.get()}, kV630), loaded));
    ASSERT_EQ(loaded.size(), 1u);
    oxNode* back = oxStaticCast<oxNode>(loaded[0].get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->findMetadata(oxDecalMetadata::MetadataTypeId), nullptr);
    ASSERT_NE(back->findMetadata(oxWorldUnitsMetaData::MetadataTypeId), nullptr);

    // A forged decal record is skipped whole: the record after it still reads.
    oxTestRecordWriter w(kV630);
    w.header("VEB 6.30");
    w.record("oxCore.oxDecalMetadata", 0x10, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.i32(12345);
    });
    w.topLevel();
    w.record("oxCore.oxWorldUnitsMetaData", 0x20, [](oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.f64(2.0);
    });
    loaded.clear();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(test::loadStream(w.bytes(), loaded));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded.size(), 1u);
    oxWorldUnitsMetaData* units = oxStaticCast<oxWorldUnitsMetaData>(loaded[0].get());
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->getValue(), 2.0);
}
