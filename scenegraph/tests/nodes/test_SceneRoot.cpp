/*
 * Sends whole scenes through the stream code and checks what comes back. SceneGenerator builds a
 * scene from a seed; after saving and loading, expectSameTree walks the original and the result
 * side by side, and normalisedSave makes two saves comparable byte by byte. Older formats are
 * covered from two sides: generated scenes saved at an older version through memory streams, and
 * records written field by field. The remaining test covers the camera list, time splitting, the
 * message of a failed comparison and printing.
 */
#include "scenegraph/bounds/oxLegacySphereBV.h"
#include "scenegraph/camera/oxCamera.h"
#include "scenegraph/camera/oxCameraNode.h"
#include "scenegraph/nodes/oxPhysicsSceneParameters.h"
#include "scenegraph/nodes/oxScene.h"
#include "scenegraph/states/oxAlphaState.h"
#include "scenegraph/stream/oxFileStream.h"
#include "system/testsupport/oxTestMemoryDevice.h"
#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "scenegraph/testsupport/oxTestSceneObjects.h"
#include "platform/wm4/Wm4Matrix3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>

using namespace ox;
using namespace ox::test;
using Wm4::Vector3;

namespace {

class SceneRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Loading creates objects from the type names in the records, so the factories have to be
        // in place before a test loads anything.
        ensureSceneTestFactories();
        mLive = oxTestLeaf::liveCount();
    }
    void TearDown() override { EXPECT_EQ(oxTestLeaf::liveCount(), mLive) << "leaves leaked or freed twice"; }
    int mLive = 0;
};

// Builds random scenes: groups, camera nodes, leaves (some sharing vertex
// buffers), metadata, transforms and culling modes.
class SceneGenerator {
public:
    // The engine's number sequence is fixed by the standard, but the real distribution and the
    // order in which function arguments are evaluated are not. A seed therefore names the same
    // scene within one build, not across compilers. Adding or removing a draw anywhere changes
    // everything generated after it.
    explicit SceneGenerator(uint32_t seed) : mRandom(seed) {}

    oxPointer<oxScene> scene()
    {
        oxPointer<oxScene> root = new oxScene;
        root->SetName("scene");
        root->setColor(Vector3<float>(real(), real(), real()));
        root->setAmbiant(Wm4::ColorRGB(real(), real(), real()));
        root->setMAXUnitReference(real() * 10.0f);
        root->setMAXFramerate(int(mRandom() % 120));
        if (mRandom() % 2) {
            oxPointer<oxPhysicsSceneParameters> physics = new oxPhysicsSceneParameters;
            physics->setWorldScale(real());
            physics->setGravity(0.0f, -9.81f, real());
            root->setPhysicsParameters(physics);
        }
        fill(root.get(), 3);
        // Must come after fill: it computes the world data and bounds that are later saved and
        // compared.
        root->UpdateGS(true);
        return root;
    }

private:
    float real() { return std::uniform_real_distribution<float>(-5.0f, 5.0f)(mRandom); }

    void decorate(oxSpatial* s)
    {
        oxGenericTransformation<float>& local = s->editLocalTransform(false);
        local.SetTranslate(Vector3<float>(real(), real(), real()));
        if (mRandom() % 2)
            local.SetRotate(Wm4::Matrix3<float>(Vector3<float>::UNIT_Y, real()));
        if (mRandom() % 3 == 0)
            local.SetUniformScale(1.0f + std::fabs(real()));
        // Covers the values 0 to 3, so some nodes are hidden or otherwise not drawn; the stream
        // has to keep them all the same.
        s->setCullingMode(int(mRandom() % 4));
        switch (mRandom() % 4) {
        case 0: s->setMetadata(new oxTestMetadataA(int(mRandom() % 100))); break;
        // One node gets two metadata objects of different types, which must both survive. Case 0
        // gives one, and the other half of the nodes get none.
        case 1:
            s->setMetadata(new oxTestMetadataB(int(mRandom() % 100)));
            s->setMetadata(new oxTestMetadataC(int(mRandom() % 100)));
            break;
        default: break;
        }
    }

    void fill(oxNode* node, int depth)
    {
        // At depth 3 and 2 there are one to four children, so a scene is never empty. At depth 1
        // and 0 there are zero to three, so empty groups occur too.
        const int children = int(mRandom() % 4) + (depth > 1 ? 1 : 0);
        for (int i = 0; i < children; ++i) {
            // At depth 0 the kind is fixed to 3, a leaf, which ends the recursion. Above that, 0
            // is a group, 1 a camera, and both 2 and 3 are leaves.
            const unsigned kind = depth > 0 ? mRandom() % 4 : 3;
            oxSpatial* child = nullptr;
            if (kind == 0) {
                oxNode* group = new oxNode;
                // The group is filled before it gets its own name, so the numbers in the names run
                // from the bottom of the tree upwards.
                fill(group, depth - 1);
                child = group;
            } else if (kind == 1) {
                oxCamera* camera = new oxCamera;
                // real() stays within -5 to 5, so the first argument lies between 30 and 80.
                camera->SetFrustum(30.0f + std::fabs(real()) * 10.0f, 1.5f, 0.5f, 100.0f);
                camera->setPerspective(mRandom() % 2 == 0);
                child = new oxCameraNode(camera, static_cast<oxCameraNode::FacingConvention>(mRandom() % 2));
            } else {
                oxTestLeaf* leaf = new oxTestLeaf;
                // About a third of the leaves reuse the latest buffer once there is one, so a
                // scene can contain several links to a single object.
                if (mShared && mRandom() % 3 == 0) {
                    leaf->setBuffer(mShared.get());
                } else if (mRandom() % 2) {
                    std::vector<Vector3<float>> points;
                    // The limit is drawn again at each test. With p at 0 the test always passes
                    // and with p at 5 it always fails, so there are one to five points. Drawing
                    // the limit once before the loop would shift the random sequence and change
                    // the scenes.
                    for (unsigned p = 0; p < 1 + mRandom() % 5; ++p)
                        points.emplace_back(real(), real(), real());
                    oxPointer<oxVertexBuffer> buffer = makePositionBuffer(points);
                    leaf->setBuffer(buffer.get());
                    // Remembers the newest buffer and keeps it alive for later leaves; the
                    // previous one then lives on through the leaves that use it.
                    mShared = buffer;
                } else {
                    oxBoundingVolume bound;
                    bound.setCenter(Vector3<float>(real(), real(), real()));
                    // The absolute value keeps the extents from going negative, since an extent of
                    // -1 is how an empty bound is stored.
                    bound.setBoxExtent(Vector3<float>(std::fabs(real()), std::fabs(real()), std::fabs(real())));
                    leaf->setModelBound(bound);
                }
                child = leaf;
            }
            // The running number makes each name unique within a scene, so the path in a failure
            // message leads to one node.
            child->SetName("n" + std::to_string(mCount++));
            decorate(child);
            node->attachChild(child);
            if (mRandom() % 5 == 0)
                node->setNbChildren(node->getNbChildren() + 1); // an empty slot
        }
    }

    std::mt19937 mRandom;
    oxPointer<oxVertexBuffer> mShared;
    int mCount = 0;
};

// Deep comparison: each node's Equals, then children, metadata and cameras.
// Older versions do not carry everything: below 6.06 the bound passes through
// a legacy sphere, below 5.14 the facing convention and below 6.02 the
// projection kind are not stored.
void expectSameTree(const oxSpatial* a, const oxSpatial* b, const std::string& path, uint32_t version = 0x6001E)
{
    // A fatal check returns from this call only. The caller carries on with the next child, so one
    // bad subtree does not hide differences in its siblings.
    ASSERT_TRUE(a && b) << path;
    EXPECT_TRUE(a->IsExactlyTypeOf(b)) << path;
    EXPECT_TRUE(a->Equals(b)) << path;
    EXPECT_EQ(a->getCullingMode(), b->getCullingMode()) << path;
    ASSERT_EQ(a->getMetadataQuantity(), b->getMetadataQuantity()) << path;
    for (uint32_t i = 0; i < a->getMetadataQuantity(); ++i)
        EXPECT_TRUE(a->getMetadata(i)->Equals(b->getMetadata(i))) << path << " metadata " << i;
    const oxBoundingVolume& ba = a->getWorldBound();
    const oxBoundingVolume& bb = b->getWorldBound();
    // From 6.06 on the radius has to come back bit for bit, hence the comparison without a
    // tolerance.
    if (version >= 0x60006) {
        EXPECT_EQ(ba.getRadius(), bb.getRadius()) << path;
    } else if (ba.isValid()) {
        // The older form stores a sphere, and on reading its radius becomes the half size of a
        // cube. That cube's own radius is larger by the square root of 3: a radius of 2 comes back
        // as about 3.46. The tolerance grows with the radius because float error does.
        EXPECT_NEAR(bb.getRadius(), ba.getRadius() * std::sqrt(3.0f), 1e-3f * (1.0f + ba.getRadius())) << path;
    }
    // oxStaticCast returns null for another type, so this doubles as the type test; nodes that are
    // not cameras skip the block.
    if (const oxCameraNode* ca = oxStaticCast<oxCameraNode>(a)) {
        const oxCameraNode* cb = oxStaticCast<oxCameraNode>(b);
        if (version >= 0x5000E) {
            EXPECT_EQ(ca->getFacingConvention(), cb->getFacingConvention()) << path;
        }
        EXPECT_TRUE(ca->getCamera()->Equals(cb->getCamera())) << path;
        if (version >= 0x60002) {
            EXPECT_EQ(ca->getCamera()->isPerspective(), cb->getCamera()->isPerspective()) << path;
        }
    }
    if (const oxNode* na = oxStaticCast<oxNode>(a)) {
        const oxNode* nb = static_cast<const oxNode*>(b);
        ASSERT_EQ(na->getNbChildren(), nb->getNbChildren()) << path;
        for (int i = 0; i < na->getNbChildren(); ++i) {
            // An empty slot must be empty on the other side too, at the same index, and there is
            // nothing below it to walk.
            if (!na->getChild(i)) {
                EXPECT_EQ(nb->getChild(i), nullptr) << path;
                continue;
            }
            EXPECT_EQ(nb->getChild(i)->getParent(), nb) << path;
            expectSameTree(na->getChild(i), nb->getChild(i), path + "/" + na->getChild(i)->GetName(), version);
        }
    }
}

// A save whose link ids (object addresses) are replaced by the objects'
// positions in the write order, so that two saves of equal graphs compare.
std::vector<char> normalisedSave(oxRttiInterface* top)
{
    oxFileStream stream(64);
    stream.SetVersion(oxStreamVersion(6, 30));
    stream.InsertTopLevel(top);
    oxTestMemoryDevice device;
    if (!stream.Save(device, "scene.veb", false))
        return {};
    std::map<uint64_t, uint64_t> ordinal;
    // Numbering starts at 1 so that 0 stays free for a null link, and an object is never mistaken
    // for none.
    for (int i = 0; i < stream.GetOrderedQuantity(); ++i)
        ordinal[reinterpret_cast<uintptr_t>(stream.GetOrderedObject(i))] = uint64_t(i) + 1;
    std::vector<char> bytes = device.bytes();
    // The step is one byte because fields of varying length precede the ids, so these may start at
    // any offset. For the same reason the eight bytes are copied out with memcpy instead of being
    // read through a cast pointer.
    for (size_t at = 0; at + 8 <= bytes.size(); ++at) {
        uint64_t value = 0;
        std::memcpy(&value, bytes.data() + at, 8);
        auto it = ordinal.find(value);
        if (it != ordinal.end()) {
            std::memcpy(bytes.data() + at, &it->second, 8);
            // Together with the loop's own increment this skips the eight bytes just written, so
            // no part of a replaced id is examined again.
            at += 7;
        }
    }
    return bytes;
}

} // namespace

TEST_F(SceneRoot, RandomScenesRoundTripExactly)
{
    for (uint32_t seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        oxPointer<oxScene> original = SceneGenerator(seed).scene();
        bool ok = false;
        // A packed version has the major number above the low 16 bits and the minor number in
        // them: 0x6001E is 6 and 0x1E, thus 6.30, the same as normalisedSave uses.
        const std::vector<char> first = saveStream({original.get()}, 0x6001E, &ok);
        ASSERT_TRUE(ok);
        std::vector<oxPointer<oxObject>> loaded;
        ASSERT_TRUE(loadStream(first, loaded, "random.veb"));
        ASSERT_EQ(loaded.size(), 1u);
        oxScene* back = oxStaticCast<oxScene>(loaded[0].get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->getFilePath(), "random.veb");
        EXPECT_TRUE(back->Equals(original.get()));
        expectSameTree(original.get(), back, "scene");
        // Compares presence first, because a scene may have no physics parameters; their contents
        // are compared only if the original has some.
        EXPECT_EQ((back->getPhysicsParameters() == nullptr), (original->getPhysicsParameters() == nullptr));
        if (original->getPhysicsParameters()) {
            EXPECT_TRUE(back->getPhysicsParameters()->Equals(original->getPhysicsParameters().get()));
        }
        const std::vector<char> again = normalisedSave(back);
        EXPECT_FALSE(again.empty());
        // The byte comparison also covers what is stored but not looked at by the tree walk. Both
        // sides need normalised ids, since the two graphs live at different addresses. The check
        // before it keeps two failed, empty saves from passing as equal.
        EXPECT_EQ(again, normalisedSave(original.get()));
        EXPECT_EQ(back->getCameraNodes(true).size(), original->getCameraNodes(true).size());
        for (oxCameraNode* node : back->getCameraNodes(false))
            EXPECT_NE(node->getCamera(), nullptr);
    }
}

TEST_F(SceneRoot, OlderVersionsRoundTripThroughMemoryStreams)
{
    // Versions before 6.00 are written by memory streams only (file streams
    // refuse them); what each version keeps must read back.
    for (uint32_t version : {0x50000u, 0x50005u, 0x5000Du, 0x60001u, 0x60003u, 0x6001Cu}) {
        // The versions sit around the points where the format changes: 5.13 is the last before the
        // facing convention, 6.01 the last before the projection kind, and 6.03 still uses the
        // sphere bound. The seeds differ from those of the test above.
        for (uint32_t seed = 100; seed < 106; ++seed) {
            SCOPED_TRACE(testing::Message() << std::hex << "version " << version << std::dec << " seed " << seed);
            oxPointer<oxScene> original = SceneGenerator(seed).scene();
            char* buffer = nullptr;
            uint64_t size = 0;
            {
                oxBaseStream stream;
                stream.SetVersion(oxStreamVersion::fromPacked(version));
                stream.InsertTopLevel(original.get());
                // Save allocates the buffer and sets both arguments. The writing stream ends with
                // this block, so it no longer holds the original while the data is read.
                ASSERT_TRUE(stream.Save(buffer, size));
            }
            // Ownership passes to the test here, and the array form of unique_ptr matches an array
            // allocation. The buffer stays valid until the end of the pass, past the load that
            // reads it.
            std::unique_ptr<char[]> owned(buffer);
            oxBaseStream stream;
            stream.SetVersion(oxStreamVersion::fromPacked(version));
            ASSERT_TRUE(stream.Load(buffer, size));
            ASSERT_EQ(stream.GetObjectCount(), 1);
            // Takes a reference before the stream gives up its objects two lines below; without it
            // the loaded scene could vanish there.
            oxPointer<oxScene> back = oxStaticCast<oxScene>(stream.GetObjectAt(0));
            ASSERT_NE(back.get(), nullptr);
            stream.RemoveAllToLevel();
            // At 5.00 metadata is lost, so the full comparison would fail and the child count is
            // compared instead.
            if (version > 0x50000)
                expectSameTree(original.get(), back.get(), "scene", version);
            else
                EXPECT_EQ(back->getNbChildren(), original->getNbChildren()) << "no metadata before 5.01";
        }
    }
}

TEST_F(SceneRoot, CameraNodesAndSettings)
{
    oxPointer<oxScene> scene = new oxScene;
    oxCameraNode* visible = new oxCameraNode(new oxCamera);
    oxCameraNode* hidden = new oxCameraNode(new oxCamera);
    hidden->setCullingMode(oxSpatial::CULLING_HIDDEN);
    oxNode* ignored = new oxNode;
    ignored->attachChild(new oxCameraNode(new oxCamera));
    ignored->forceIgnore(true, false, false);
    scene->attachChild(visible);
    scene->attachChild(ignored);
    scene->attachChild(hidden);
    EXPECT_TRUE(scene->getCameraNodes(false).empty());
    // The list follows child order. The hidden camera node is included, while the one below the
    // ignored group is left out, because ignoring a group cuts off its subtree. With false, even
    // the plain camera node is not listed.
    EXPECT_EQ(scene->getCameraNodes(true), (std::vector<oxCameraNode*>{visible, hidden}));

    double minutes = 0, seconds = 0, rest = 0;
    // 100000 ms are 100 s, which split into 1 minute and 40 seconds with nothing left.
    oxScene::MillisecondToMSS(100000.0, minutes, seconds, rest);
    EXPECT_EQ(minutes, 1.0);
    EXPECT_EQ(seconds, 40.0);
    EXPECT_EQ(rest, 0.0);
    // One millisecond short of an hour: 59 * 60000 = 3540000 leaves 59999, which is 59 seconds and
    // 999 ms. Rounding instead of cutting off would turn a part into 60 or 1000.
    oxScene::MillisecondToMSS(3599999.0, minutes, seconds, rest);
    EXPECT_EQ(minutes, 59.0);
    EXPECT_EQ(seconds, 59.0);
    EXPECT_EQ(rest, 999.0);

    testing::internal::CaptureStdout();
    oxPointer<oxScene> other = new oxScene;
    // The frame rate is the one setting changed, so it alone has to make the scenes unequal.
    // Equals reports the mismatch on stdout, which is why the output is captured.
    other->setMAXFramerate(30);
    EXPECT_FALSE(scene->Equals(other.get()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("OxScene not equal !!!"), std::string::npos);

    oxFileStream stream(64);
    scene->printSceneGraph(stream);
    // Printing a second time must not enter the scene into the stream again, so the count below
    // stays 1.
    scene->printSceneGraph(stream);
    EXPECT_EQ(stream.GetObjectCount(), 1);
}

TEST_F(SceneRoot, OlderRecordsFromFieldByFieldFixtures)
{
    // 6.10: the bound in the older sphere form.
    {
        oxTestRecordWriter w(0x6000A);
        w.header("VEB 6.10");
        w.topLevel();
        // Records refer to each other by id: the scene is 0x10, its child 0x20 and its metadata
        // 0x30. The fields carry no names, so the order and width of the calls are the format
        // itself; one field too many or too few shifts whatever follows.
        w.record("oxCore.oxScene", 0x10, [](oxTestRecordWriter& r) {
            oxTestSpatialFields fields;
            fields.name = "root";
            fields.sphereRadius = 2.0f;
            fields.metadata = {0x30};
            writeSpatialPart(r, fields);
            r.i32(1);
            r.u64(0x20);
            for (float v : {0.2f, 0.3f, 0.4f, 0.5f, 0.5f, 0.5f})
                r.f32(v);
            r.u64(0); // no physics
            r.f32(3.0f);
            r.i32(60);
        });
        w.record("oxTest.oxTestLeaf", 0x20, [](oxTestRecordWriter& r) {
            oxTestSpatialFields fields;
            fields.translate = Vector3<float>(1, 0, 0);
            writeSpatialPart(r, fields);
            r.str("leaf");
            for (float v : {1.f, 1.f, 1.f, 0.f, 0.f, 0.f})
                r.f32(v);
            r.u64(0);
        });
        w.record("oxTest.oxTestMetadataB", 0x30, [](oxTestRecordWriter& r) {
            r.objectPart("", {});
            r.i32(42);
        });
        std::vector<oxPointer<oxObject>> loaded;
        ASSERT_TRUE(loadStream(w.bytes(), loaded));
        ASSERT_EQ(loaded.size(), 1u);
        oxScene* scene = oxStaticCast<oxScene>(loaded[0].get());
        ASSERT_NE(scene, nullptr);
        // The sphere of radius 2 becomes a cube of half size 2, whose radius is 2 * sqrt(3), about
        // 3.46.
        EXPECT_NEAR(scene->getWorldBound().getRadius(), 2.0f * std::sqrt(3.0f), 1e-5f);
        EXPECT_EQ(scene->getMAXFramerate(), 60);
        ASSERT_EQ(scene->getNbChildren(), 1);
        EXPECT_EQ(scene->getChild(0)->GetName(), "leaf");
        EXPECT_EQ(scene->getChild(0)->getLocalTransform().GetTranslate()[0], 1.0f);
        ASSERT_EQ(scene->getMetadataQuantity(), 1u);
        // The counter must stand at exactly 1, so a load that notified the metadata twice, or not
        // at all, fails.
        EXPECT_EQ(static_cast<oxTestMetadataB*>(scene->getMetadata(0))->updates(), 1);
        // Written again at the current version, it reads back the same.
        std::vector<oxPointer<oxObject>> again;
        ASSERT_TRUE(loadStream(saveStream({scene}, 0x6001E), again));
        // No version is passed, so the strict rules apply. The bound is already a box by now, and
        // writing it again must not enlarge it a second time.
        expectSameTree(scene, oxStaticCast<oxSpatial>(again[0].get()), "6.10 resaved");
    }

    // 5.05: legacy bound object, legacy states (dropped), ten metadata slots.
    {
        oxTestRecordWriter w(0x50005);
        w.header28("VEB 5.05");
        w.topLevel();
        w.record("oxCore.oxScene", 0x10, [](oxTestRecordWriter& r) {
            oxTestSpatialFields fields;
            fields.name = "old";
            // The bound is a record of its own here, reached through a link, rather than fields
            // inside the scene's record as above.
            fields.legacyBound = 0x40;
            fields.globalStates = {0x50};
            // The zero is an unused slot between two used ones. After loading the gap is closed,
            // so 0x60 and 0x70 become metadata 0 and 1.
            fields.metadata = {0x60, 0, 0x70};
            writeSpatialPart(r, fields);
            r.i32(0);
            for (float v : {0.1f, 0.1f, 0.5f, 0.f, 0.f, 0.f})
                r.f32(v);
            r.u64(0x80); // physics
            r.f32(2.0f);
            r.i32(24);
            r.f32(0.0f); // 5.04 to 5.14
            r.i32(0);
        });
        w.record("oxCore.oxSphereBV", 0x40, [](oxTestRecordWriter& r) {
            r.objectPart("", {});
            // The first three values are the centre and the last is the radius; the checks below
            // find 3 as the centre's z and 4 as the extent.
            for (float v : {1.f, 2.f, 3.f, 4.f})
                r.f32(v);
        });
        // The state is dropped after loading, yet its record has to be complete, because the
        // reader still has to get past it to the records behind.
        w.record("oxCore.oxAlphaState", 0x50, [](oxTestRecordWriter& r) {
            r.objectPart("", {});
            r.u8(0);
            r.i32(4);
            r.i32(5);
            r.u8(0);
            r.i32(7);
            r.f32(0.0f);
        });
        w.record("oxTest.oxTestMetadataB", 0x60, [](oxTestRecordWriter& r) {
            r.objectPart("", {});
            r.i32(1);
        });
        w.record("oxTest.oxTestMetadataC", 0x70, [](oxTestRecordWriter& r) {
            r.objectPart("", {});
            r.i32(2);
        });
        w.record("oxCore.oxPhysicsSceneParameters", 0x80, [](oxTestRecordWriter& r) {
            r.objectPart("", {});
            // The last three values are the gravity vector, so -9.81 is its y component, read back
            // below as index 1.
            for (float v : {1.f, 0.01f, 0.f, -9.81f, 0.f})
                r.f32(v);
        });
        std::vector<oxPointer<oxObject>> loaded;
        ASSERT_TRUE(loadStream(w.bytes(), loaded));
        ASSERT_EQ(loaded.size(), 1u);
        oxScene* scene = oxStaticCast<oxScene>(loaded[0].get());
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->GetName(), "old");
        EXPECT_NEAR(scene->getWorldBound().getCenter()[2], 3.0f, 1e-6f);
        EXPECT_NEAR(scene->getWorldBound().getExtent()[0], 4.0f, 1e-6f);
        EXPECT_EQ(scene->getGlobalStateQuantity(), 0);
        ASSERT_EQ(scene->getMetadataQuantity(), 2u);
        // The types come back as -3 and then 3, which shows that the two objects kept the order of
        // their slots.
        EXPECT_EQ(scene->getMetadata(0)->MetadataType, -3);
        EXPECT_EQ(scene->getMetadata(1)->MetadataType, 3);
        EXPECT_EQ(scene->getMAXFramerate(), 24);
        ASSERT_NE(scene->getPhysicsParameters().get(), nullptr);
        EXPECT_FLOAT_EQ(scene->getPhysicsParameters()->getGravity()[1], -9.81f);
    }
}
