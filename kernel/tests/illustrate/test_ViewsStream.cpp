/*
 * Saves views to memory and loads them again through a holder object, and feeds hand-built streams
 * of older and damaged layouts to the same reader. Views travel by swapping lists with the holder:
 * save lends it the caller's views and takes them back, load empties it into pointers the test
 * owns. The round trip uses version 6.30; layouts from 6.09 to 6.29 are read, with missing or
 * outdated parts replaced, but a save at 6.29 is refused. Damaged bytes have to end in a failed
 * load.
 */
#include "kydViewRecordBuilder.h"

#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/document/oxQStream.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/illustrate/IllustrateStreamedDatabase.h"
#include "kernel/testsupport/kydTestDatabase.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"
#include "kernel/tools/MeasurementObject.h"

#include "system/testsupport/oxTestLogCapture.h"

#include <QtCore/QBuffer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace kyd {
namespace {

using test::ViewRecordSpec;
using Mat3 = Wm4::Matrix3<float>;

// Views a holder loaded, owned by the test.
struct LoadedViews {
    std::vector<std::unique_ptr<IllustrateData>> views;
    bool loaded = false;
    const IllustrateData& operator[](size_t i) const { return *views[i]; }
    size_t size() const { return views.size(); }
};

class ViewsStream : public test::KernelLibraryTest {
protected:
    static LoadedViews load(const QByteArray& bytes)
    {
        LoadedViews result;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        oxQStream in;
        // Anything but exactly one object counts as a failure, which keeps the access to object 0
        // below in range.
        result.loaded = in.Load(buffer, buffer.size(), nullptr) && in.GetObjectCount() == 1;
        if (!result.loaded)
            return result;
        // The reader has to use up the whole buffer; a field wrongly skipped for some version
        // would leave the offset short of the end.
        EXPECT_EQ(in.getCurrentStreamOffset(), uint64_t(buffer.size()));
        auto* holder = ox::oxStaticCast<IllustrateStreamedDatabase>(in.GetObjectAt(0));
        std::vector<IllustrateData*> taken;
        // Swapping with an empty list moves the views out of the holder; the result's pointers
        // then own them.
        holder->swapContent(taken);
        for (IllustrateData* view : taken)
            result.views.emplace_back(view);
        return result;
    }

    // false when the stream refused to save.
    static bool save(std::vector<IllustrateData*>& views, ox::oxStreamVersion version, QByteArray& bytes)
    {
        ox::oxPointer<IllustrateStreamedDatabase> holder(new IllustrateStreamedDatabase);
        // Lends the views to the holder; the caller's list is empty until they are swapped back.
        holder->swapContent(views);
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        oxQStream out;
        out.SetVersion(version);
        out.InsertTopLevel(holder.get());
        const bool saved = out.Save(buffer);
        // Runs whether the save worked or not, so that the caller has its list again even after a
        // refusal.
        holder->swapContent(views);
        bytes = buffer.data();
        return saved;
    }
};

ox::oxCameraFrame streamFrameAt(float x)
{
    ox::oxCameraFrame frame;
    frame.mPosition = Wm4::Vector3<float>(x, -2.0f, 3.5f);
    frame.mOrientation = Wm4::Quaternion<float>(0.5f, 0.5f, -0.5f, 0.5f);
    return frame;
}

// A view with something in every field.
class FullView : public IllustrateData {
public:
    // Several values are not what loading gives back, which shows the reader's own rules: active
    // index 0 becomes 1, the excluded ids {9, 4} come back sorted, and material key 5 becomes 0.
    FullView() : IllustrateData(nullptr, 3, 1)
    {
        setName(QString::fromUtf8("Vue \u00e9clat\u00e9e"));
        QImage picture(3, 2, QImage::Format_ARGB32);
        picture.fill(qRgba(10, 20, 30, 200));
        setThumbnail(picture);
        editCameraData().setCameraFrame(streamFrameAt(1.0f));
        editCameraData().setIsPerspective(false);
        editCameraData().editFrustum()[4] = 0.25f;
        setRootOrientation(Mat3(0, -1, 0, 1, 0, 0, 0, 0, 1));
        setReferenceFrame(Mat3::IDENTITY);
        setInternalHiddenInstances(test::instanceIds({2, 7}));
        setInternalGhostedInstances(test::instanceIds({5}));
        ox::oxGenericTransformation<float> move;
        move.SetTranslate(Wm4::Vector3<float>(1, 2, 3));
        addTransformation(test::instanceIds({2}), move, 4);
        addTransformation(test::instanceIds({3, 4}), {}, 1);
        setActiveTransformIndex(0);
        ox::oxPointer<CutPlaneObject> quarter(new CutPlaneObject(nullptr, 6, CUTPLANE_QUARTER));
        quarter->setName(QStringLiteral("Coupe"));
        quarter->setExcludedInstanceIds(test::instanceIds({9, 4}), true);
        addCutPlaneObject(quarter.get());
        ox::oxPointer<MeasurementObject> measurement(new MeasurementObject(nullptr, 11));
        measurement->setName("gap");
        addMeasurementObject(measurement.get());
        MaterialDifference& difference = editMaterialDifferences()[MaterialId(5)];
        difference.type = 1;
        difference.name = QStringLiteral("Steel");
        difference.deleted = true;
        difference.addedInstances = test::instanceIds({8});
        difference.removedInstances = test::instanceIds({2, 3});
        // Two materials are set and a texture is not, so the round trip covers filled pointers as
        // well as a null one.
        difference.viewMaterial = new ox::oxMaterialState;
        difference.viewMaterial->setDiffuse(Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
        difference.originalMaterial = new ox::oxMaterialState;
        tagInstances(QStringLiteral("Front"), test::instanceIds({3, 1}));
    }
};

TEST_F(ViewsStream, TheCurrentLayoutComesBackFieldByField)
{
    FullView view;
    // A second view with nothing set shows that the first one's record ends where it should, and
    // that a thumbnail that was not set loads as null.
    IllustrateData plain(nullptr, 9, 3);
    std::vector<IllustrateData*> views{&view, &plain};
    QByteArray bytes;
    ASSERT_TRUE(save(views, ox::oxStreamVersion(6, 30), bytes));
    ASSERT_EQ(views.size(), 2u) << "the caller gets its views back";
    const LoadedViews loaded = load(bytes);
    ASSERT_TRUE(loaded.loaded);
    ASSERT_EQ(loaded.size(), 2u);
    const IllustrateData& back = loaded[0];
    EXPECT_EQ(back.getId(), 3u);
    EXPECT_EQ(back.getParentId(), 1u);
    EXPECT_EQ(back.getApplication(), nullptr);
    EXPECT_EQ(back.getName(), view.getName());
    EXPECT_EQ(back.getThumbnail(), view.getThumbnail());
    EXPECT_TRUE(back.getCameraData().getCameraFrame() == view.getCameraData().getCameraFrame());
    EXPECT_FALSE(back.getCameraData().isPerspective());
    EXPECT_TRUE(back.getCameraData().isSet());
    EXPECT_EQ(std::memcmp(back.getCameraData().getFrustum(), view.getCameraData().getFrustum(), 6 * sizeof(float)),
              0);
    EXPECT_EQ(back.getRootOrientation(), view.getRootOrientation());
    EXPECT_EQ(std::memcmp(&back.getReferenceFrame(), &view.getReferenceFrame(), sizeof(Mat3)), 0);
    EXPECT_EQ(back.getInternalHiddenInstances(), view.getInternalHiddenInstances());
    EXPECT_EQ(back.getInternalGhostedInstances(), view.getInternalGhostedInstances());
    ASSERT_EQ(back.getNbTransformations(), 2u);
    EXPECT_EQ(back.getTransformations().front().mode, 4);
    EXPECT_EQ(back.getTransformations().front().instances, test::instanceIds({2}));
    EXPECT_EQ(back.getTransformations().front().transformation.GetTranslate(), Wm4::Vector3<float>(1, 2, 3));
    // Two entries give index 1, although 0 was active when saving: the saved index is not brought
    // back.
    EXPECT_EQ(back.getActiveTransformIndex(), 1) << "the loaded history is all in effect";
    ASSERT_EQ(back.getCutPlaneObjects().size(), 1u);
    EXPECT_EQ(back.getCutPlaneObjects()[0]->getName(), QStringLiteral("Coupe"));
    EXPECT_EQ(back.getCutPlaneObjects()[0]->getExcludedInstanceIds(), test::instanceIds({4, 9}));
    ASSERT_EQ(back.getMeasurementObjects().size(), 1u);
    EXPECT_EQ(back.getMeasurementObjects()[0]->getId(), 11u);
    ASSERT_EQ(back.getMaterialDifferences().size(), 1u);
    const MaterialDifference& difference = back.getMaterialDifferences().begin()->second;
    EXPECT_EQ(back.getMaterialDifferences().begin()->first, MaterialId(0)) << "keyed by position";
    EXPECT_EQ(difference.type, 1);
    EXPECT_EQ(difference.name, QStringLiteral("Steel"));
    EXPECT_TRUE(difference.deleted);
    EXPECT_EQ(difference.addedInstances, test::instanceIds({8}));
    EXPECT_EQ(difference.removedInstances, test::instanceIds({2, 3}));
    ASSERT_TRUE(difference.viewMaterial);
    EXPECT_EQ(difference.viewMaterial->getDiffuse(), Wm4::ColorRGB(0.25f, 0.5f, 0.75f));
    EXPECT_TRUE(difference.originalMaterial);
    EXPECT_FALSE(difference.viewTexture);
    ASSERT_EQ(back.getTagMap().size(), 1u);
    EXPECT_EQ(back.getTagMap().at(QStringLiteral("Front")).size(), 2u);
    EXPECT_EQ(loaded[1].getId(), 9u);
    EXPECT_TRUE(loaded[1].getThumbnail().isNull());
}

TEST_F(ViewsStream, OlderLayoutsAreReadAndRepaired)
{
    // One spec serves all versions, with numbers picked to tell rules apart. Of the excluded ids
    // {9, 2, 9} two remain. The two "Front" records would give one instance if the last won and
    // three if they were merged, where two are expected. The thumbnail's 8 bytes are 2 by 1 pixels
    // at 4 bytes each.
    ViewRecordSpec base;
    base.hidden = {3, 1};
    base.transformations = {{{2}, 1}, {{4}, 0}};
    base.cutPlanes = {{5, "Cut", {9, 2, 9}}};
    base.measurements = {{12, "gap", 6, 7}};
    base.differences = {{1, "Steel", false, {4}, {}}, {-1, "Brass", true, {}, {}}, {2, "Tin", false, {}, {5}}};
    base.tags = {{"Front", {1, 2}}, {"Front", {7}}};
    base.thumbnail = {8, 2, 1};

    ViewRecordSpec skewed = base;
    skewed.oldFrame = {1, 0, 0, 0, 2, 0, 0, 0, 1}; // determinant 2

    struct Row {
        const char* name;
        // The major number is in the upper 16 bits and the minor in the lower, so 0x60014 is 6.20
        // and 0x6001D is 6.29.
        uint32_t version;
        ViewRecordSpec spec;
        size_t measurements;
        // Expected modes in history order; before 6.25 the 1 of the spec comes back as 0.
        std::vector<int> modes;
        size_t cutPlanes;
        size_t tags;
    };
    const std::vector<Row> rows = {
        {"6.09: no cut planes, no thumbnail", 0x60009, base, 0, {0, 0}, 0, 0},
        {"6.20: measurements read and dropped", 0x60014, base, 0, {0, 0}, 1, 0},
        {"6.21: measurements kept", 0x60015, base, 1, {0, 0}, 1, 0},
        {"6.24: an old frame of determinant 1 is kept", 0x60018, base, 1, {0, 0}, 1, 0},
        {"6.24: a skewed old frame is rebuilt", 0x60018, skewed, 1, {0, 0}, 1, 0},
        {"6.25: bool modes and tags", 0x60019, base, 1, {1, 0}, 1, 1},
        {"6.29: integer modes", 0x6001D, base, 1, {1, 0}, 1, 1},
    };
    for (const Row& row : rows) {
        const LoadedViews loaded = load(test::viewsStream(row.version, {row.spec}));
        ASSERT_TRUE(loaded.loaded) << "case " << row.name;
        ASSERT_EQ(loaded.size(), 1u) << "case " << row.name;
        const IllustrateData& view = loaded[0];
        EXPECT_EQ(view.getId(), 4u) << "case " << row.name;
        // Kept in stream order, unlike the excluded ids of a cut plane, which are sorted.
        EXPECT_EQ(view.getInternalHiddenInstances(), test::instanceIds({3, 1})) << "case " << row.name;
        EXPECT_EQ(view.getMeasurementObjects().size(), row.measurements) << "case " << row.name;
        std::vector<int> modes;
        for (const auto& record : view.getTransformations())
            modes.push_back(record.mode);
        EXPECT_EQ(modes, row.modes) << "case " << row.name;
        ASSERT_EQ(view.getCutPlaneObjects().size(), row.cutPlanes) << "case " << row.name;
        if (row.cutPlanes != 0) {
            EXPECT_EQ(view.getCutPlaneObjects()[0]->getExcludedInstanceIds(), test::instanceIds({2, 9}))
                << "case " << row.name << ": sorted, each once";
        }
        ASSERT_EQ(view.getTagMap().size(), row.tags) << "case " << row.name;
        if (row.tags != 0) {
            EXPECT_EQ(view.getTagMap().at(QStringLiteral("Front")).size(), 2u)
                << "case " << row.name << ": the first record of a name wins";
        }
        // The 6.09 layout has no thumbnail, so that row is left out. The three material
        // differences get their positions 0 to 2 as keys, not the 1, -1 and 2 they begin with in
        // the spec.
        if (row.version >= 0x60014) {
            EXPECT_EQ(view.getThumbnail().size(), QSize(2, 1)) << "case " << row.name;
            std::vector<uint32_t> keys;
            for (const auto& entry : view.getMaterialDifferences())
                keys.push_back(entry.first.id);
            EXPECT_EQ(keys, (std::vector<uint32_t>{0, 1, 2})) << "case " << row.name;
            EXPECT_EQ(view.getMaterialDifferences().at(MaterialId(1)).name, QStringLiteral("Brass"));
        }
        if (row.version >= 0x6001D) {
            EXPECT_EQ(view.getMeasurementObjects()[0]->getFeatureInstanceIdB(), oxDMInstanceId(7));
        }
        const Mat3& frame = view.getReferenceFrame();
        // Both 6.24 rows must end at determinant 1, the skewed one after starting from 2.
        if (row.version == 0x60018) {
            EXPECT_EQ(frame.Determinant(), 1.0f) << "case " << row.name;
            // Finds the row with the good old frame by its place in the table, so this index has
            // to follow when rows are inserted above it.
            if (&row == &rows[3]) {
                EXPECT_EQ(frame, Mat3(Wm4::Vector3<float>(1, 0, 0), Wm4::Vector3<float>(0, 0, 1),
                                      Wm4::Vector3<float>(0, -1, 0), true))
                    << "case " << row.name;
            } else {
                Wm4::Vector3<float> direction, up, right;
                view.getCameraData().getCameraFrame().getCamVectors(direction, up, right);
                // For unit vectors 0.7 means an angle below about 46 degrees: the rebuilt frame
                // need not match the camera's up axis exactly, but has to lean towards it.
                EXPECT_GT(frame.GetColumn(1).Dot(up), 0.7f) << "case " << row.name << ": the camera's up axis";
            }
        }
    }
}

TEST_F(ViewsStream, DamagedViewsFailCleanlyWithALogRecord)
{
    struct Row {
        const char* name;
        std::function<void(ViewRecordSpec&)> damage;
        // Bytes cut from the end of the stream.
        int cut;
    };
    // Thumbnails are given as byte count, width and height, at 4 bytes a pixel: 2 by 2 needs 16,
    // so 4 is too few and 20 too many. The negative size and the oversized side both claim 0
    // bytes, which agrees with their 0 pixels, so the byte count cannot be what refuses them. The
    // 64 by 64 case has the right count of 16384, but as many bytes are cut from the end.
    const std::vector<Row> rows = {
        {"thumbnail byte count below its pixels", [](ViewRecordSpec& v) { v.thumbnail = {4, 2, 2}; }, 0},
        {"thumbnail byte count above its pixels", [](ViewRecordSpec& v) { v.thumbnail = {20, 2, 2}; }, 0},
        {"negative thumbnail size", [](ViewRecordSpec& v) { v.thumbnail = {0, -1, 0}; }, 0},
        {"thumbnail beyond the size limit",
         [](ViewRecordSpec& v) { v.thumbnail = {0, 0, IllustrateStreamedDatabase::MaxThumbnailSide + 1}; }, 0},
        {"thumbnail claiming more than the stream holds",
         [](ViewRecordSpec& v) { v.thumbnail = {4096 * 4, 64, 64}; }, 4096 * 4},
        {"cut short in the tags", [](ViewRecordSpec& v) { v.tags = {{"Front", {1, 2, 3}}}; }, 6},
        {"cut short in a measurement", [](ViewRecordSpec& v) { v.measurements = {{3, "gap", 0, 0}}; }, 40},
    };
    for (const Row& row : rows) {
        ViewRecordSpec spec;
        row.damage(spec);
        QByteArray bytes = test::viewsStream(0x6001E, {spec});
        bytes.chop(row.cut);
        // Each row gets its own capture, so that a record from an earlier row cannot satisfy the
        // check.
        ox::test::oxTestLogCapture log;
        EXPECT_FALSE(load(bytes).loaded) << "case " << row.name;
        EXPECT_FALSE(log.records().empty()) << "case " << row.name;
    }

    // A count that claims more records than the bytes left.
    ViewRecordSpec spec;
    spec.hidden = {1};
    QByteArray lying = test::viewsStream(0x6001E, {spec});
    // Count 1 followed by id 1, both 32 bits with the low byte first. The length is passed because
    // the literal contains zero bytes, at which a plain string would end.
    const QByteArray hiddenList("\x01\x00\x00\x00\x01\x00\x00\x00", 8);
    const int at = lying.indexOf(hiddenList);
    // Stops here if the list is not found: the index would be -1 and the write below would hit an
    // unrelated byte.
    ASSERT_GE(at, 0);
    // Sets the highest byte of the count, which turns 1 into 0x40000001, over a billion ids of 4
    // bytes each. The few bytes left cannot hold them, so the load has to fail.
    lying[at + 3] = char(0x40);
    ox::test::oxTestLogCapture log;
    EXPECT_FALSE(load(lying).loaded) << "lying count";
}

TEST_F(ViewsStream, OlderLayoutsAreNeverWritten)
{
    IllustrateData view(nullptr, 1, 0);
    std::vector<IllustrateData*> views{&view};
    QByteArray bytes;
    ox::test::oxTestLogCapture log;
    // The reader accepts 6.29, as the table of older layouts shows, but the writer has to refuse
    // it and log a record.
    EXPECT_FALSE(save(views, ox::oxStreamVersion(6, 29), bytes));
    EXPECT_FALSE(log.records().empty());
    EXPECT_EQ(views.size(), 1u);
}

TEST_F(ViewsStream, TheHolderNeverFreesTheCallersViews)
{
    auto view = std::make_unique<IllustrateData>(nullptr, 1, 0);
    std::vector<IllustrateData*> views{view.get()};
    {
        IllustrateStreamedDatabase holder;
        holder.swapContent(views);
        EXPECT_TRUE(views.empty());
        EXPECT_EQ(holder.getViews().size(), 1u);
        // Passes the holder its own list, so both sides of the swap are the same vector; the cast
        // is needed because getViews gives it out as const.
        holder.swapContent(const_cast<std::vector<IllustrateData*>&>(holder.getViews()));
        EXPECT_EQ(holder.getViews().size(), 1u) << "swapping with itself changes nothing";
    }
    // The holder was destroyed with the view still in it. Had it freed the view, this read would
    // touch dead memory and the unique_ptr would free it a second time.
    EXPECT_EQ(view->getId(), 1u);

    ox::oxPointer<IllustrateStreamedDatabase> holder = new IllustrateStreamedDatabase;
    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(holder->Clone(target));
    ox::oxPointer<IllustrateStreamedDatabase> copy = ox::oxStaticCast<IllustrateStreamedDatabase>(target);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getViews().empty());
    // Neither holder has views, and that is enough to be equal; a null counterpart is simply
    // unequal.
    EXPECT_TRUE(holder->Equals(copy.get()));
    EXPECT_FALSE(holder->Equals(nullptr));
}

} // namespace
} // namespace kyd
