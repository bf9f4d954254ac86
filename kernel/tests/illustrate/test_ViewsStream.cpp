#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/document/oxQStream.h"
#include "kernel/tools/MeasurementObject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/illustrate/IllustrateStreamedDatabase.h"
#include "kernel/testsupport/kydTestKernelLibrary.h"

#include "scenegraph/testsupport/oxTestRecordWriter.h"
#include "system/testsupport/oxTestLogCapture.h"

#include <QtCore/QBuffer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace kyd {
namespace {

using ox::test::oxTestRecordWriter;

class ViewsStream : public test::KernelLibraryTest {
protected:
    // Loads a whole buffer; the holder when the stream gave exactly one.
    static ox::oxPointer<IllustrateStreamedDatabase> load(const QByteArray& bytes, bool expectLoaded)
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        oxQStream in;
        const bool loaded = in.Load(buffer, buffer.size(), nullptr);
        EXPECT_EQ(loaded, expectLoaded);
        if (!loaded || in.GetObjectCount() != 1)
            return {};
        EXPECT_EQ(in.getCurrentStreamOffset(), uint64_t(buffer.size()));
        return ox::oxPointer<IllustrateStreamedDatabase>(
            ox::oxStaticCast<IllustrateStreamedDatabase>(in.GetObjectAt(0)));
    }

    static QByteArray save(std::vector<IllustrateData*>& views, ox::oxStreamVersion version)
    {
        ox::oxPointer<IllustrateStreamedDatabase> holder(new IllustrateStreamedDatabase);
        holder->swapContent(views);
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        oxQStream out;
        out.SetVersion(version);
        out.InsertTopLevel(holder.get());
        EXPECT_TRUE(out.Save(buffer));
        holder->swapContent(views);
        return buffer.data();
    }

    // A 6.30 stream of one holder record whose single view the caller writes.
    static QByteArray handWritten(const std::function<void(oxTestRecordWriter&)>& view)
    {
        oxTestRecordWriter w(ox::test::kV630);
        w.header("VEB 6.30");
        w.topLevel();
        w.record("kyd.IllustrateStreamedDatabase", 0x10, [&](oxTestRecordWriter& r) {
            r.objectPart("", {});
            r.u32(1);
            view(r);
        });
        return QByteArray(w.bytes().data(), int(w.bytes().size()));
    }

    // A 6.30 view up to its camera flags, with the thumbnail fields given.
    static void viewHead(oxTestRecordWriter& r, int32_t bytes, int32_t width, int32_t height)
    {
        r.u32(4);
        r.u32(0);
        r.str("View");
        r.i32(bytes);
        r.i32(width);
        r.i32(height);
        for (int32_t i = 0; i < bytes; ++i)
            r.u8(0xFF);
        for (int i = 0; i < 3 + 4 + 6; ++i) // position, orientation, frustum
            r.f32(i == 3 ? 1.0f : 0.5f);
        r.u8(1);
        r.u8(1);
        for (int i = 0; i < 2 * 9; ++i) // root orientation, reference frame
            r.f32(i % 4 == 0 ? 1.0f : 0.0f);
    }
};

ox::oxCameraFrame frameAt(float x)
{
    ox::oxCameraFrame frame;
    frame.mPosition = Wm4::Vector3<float>(x, -2.0f, 3.5f);
    frame.mOrientation = Wm4::Quaternion<float>(0.5f, 0.5f, -0.5f, 0.5f);
    return frame;
}

TEST_F(ViewsStream, ViewsComeBackWithIdsAndCamerasAtEveryLayout)
{
    for (const ox::oxStreamVersion version :
         {ox::oxStreamVersion(6, 30), ox::oxStreamVersion(6, 26), ox::oxStreamVersion(6, 24),
          ox::oxStreamVersion(6, 20), ox::oxStreamVersion(6, 10), ox::oxStreamVersion(6, 0)}) {
        SCOPED_TRACE(version.GetPacked());
        IllustrateData first(nullptr, 3, 0), second(nullptr, 9, 3);
        first.editCameraData().setCameraFrame(frameAt(1.0f));
        first.editCameraData().editFrustum()[4] = 0.25f;
        second.editCameraData().setIsPerspective(false);
        std::vector<IllustrateData*> views{&first, &second};

        const QByteArray bytes = save(views, version);
        ASSERT_EQ(views.size(), 2u) << "the caller gets its views back";
        auto loaded = load(bytes, true);
        ASSERT_TRUE(loaded);
        std::vector<IllustrateData*> back;
        loaded->swapContent(back);
        std::vector<std::unique_ptr<IllustrateData>> owned(back.begin(), back.end());
        ASSERT_EQ(back.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            const IllustrateData& expected = *views[i];
            const IllustrateData& actual = *back[i];
            EXPECT_EQ(actual.getId(), expected.getId());
            EXPECT_EQ(actual.getParentId(), expected.getParentId());
            EXPECT_EQ(actual.getApplication(), nullptr);
            const CameraData& camera = actual.getCameraData();
            EXPECT_TRUE(camera.getCameraFrame() == expected.getCameraData().getCameraFrame()) << "view " << i;
            EXPECT_EQ(camera.isSet(), expected.getCameraData().isSet()) << "view " << i;
            EXPECT_EQ(camera.isPerspective(), expected.getCameraData().isPerspective()) << "view " << i;
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(camera.getFrustum()[k], expected.getCameraData().getFrustum()[k]) << "view " << i;
        }
    }
}

TEST_F(ViewsStream, ThePartsAViewDoesNotKeepAreReadPast)
{
    // A thumbnail of 2 x 1 pixels, one transformation, one cut plane with a
    // local plane, one material difference and one tag: the view after them
    // still loads.
    const QByteArray bytes = handWritten([](oxTestRecordWriter& r) {
        viewHead(r, 8, 2, 1);
        r.u32(1); // hidden
        r.u32(5);
        r.u32(0); // ghosted
        r.u32(1); // transformations
        r.u32(1);
        r.u32(5);
        for (int i = 0; i < 63; ++i)
            r.u8(0);
        r.i32(1);
        r.u32(1); // cut planes
        r.u32(2);
        r.i32(0);
        r.str("Cut");
        r.u8(1);
        r.u8(1);
        r.u8(0);
        for (int i = 0; i < 3 + 9; ++i)
            r.f32(0.0f);
        r.u32(1);
        for (int i = 0; i < 3 + 9; ++i)
            r.f32(0.0f);
        r.u32(0);
        r.u32(0); // measurements
        r.u32(1); // material differences
        r.i32(0);
        r.str("Steel");
        r.u8(0);
        r.u32(0);
        r.u32(0);
        for (int i = 0; i < 4; ++i)
            r.u64(0);
        r.u32(1); // tags
        r.str("Tag");
        r.u32(1);
        r.u32(5);
    });
    auto loaded = load(bytes, true);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->getViews().size(), 1u);
    EXPECT_EQ(loaded->getViews()[0]->getId(), 4u);
    EXPECT_TRUE(loaded->getViews()[0]->getCameraData().isSet());
}

TEST_F(ViewsStream, CutPlanesAndMeasurementsComeBackWithoutSceneNodes)
{
    IllustrateData view(nullptr, 3, 0);
    ox::oxPointer<CutPlaneObject> quarter(new CutPlaneObject(nullptr, 6, CUTPLANE_QUARTER));
    ox::oxGenericTransformation<float> placement, plane;
    placement.SetTranslate(Wm4::Vector3<float>(1, 2, 3));
    placement.SetRotate(Wm4::Matrix3<float>(Wm4::Vector3<float>(0, 1, 0), Wm4::Vector3<float>(-1, 0, 0),
                                            Wm4::Vector3<float>(0, 0, 1), true));
    plane.SetTranslate(Wm4::Vector3<float>(0, 0, 4));
    quarter->setStoredTransforms(placement, {plane, plane});
    quarter->setIsGrouped(true);
    quarter->setIsRenderable(false);
    quarter->setName(QString::fromUtf8("Coupe \u00e9"));
    quarter->setExcludedInstanceIds({oxDMInstanceId(9), oxDMInstanceId(4)}, true);
    view.editCutPlaneObjects().push_back(quarter);
    ox::oxPointer<MeasurementObject> measurement(new MeasurementObject(nullptr, 11));
    measurement->setName("empty");
    view.editMeasurements().push_back(measurement);
    std::vector<IllustrateData*> views{&view};

    auto loaded = load(save(views, ox::oxStreamVersion(6, 30)), true);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->getViews().size(), 1u);
    const IllustrateData& back = *loaded->getViews()[0];
    ASSERT_EQ(back.getCutPlaneObjects().size(), 1u);
    const CutPlaneObject& object = *back.getCutPlaneObjects()[0];
    EXPECT_EQ(object.getId(), 6);
    EXPECT_EQ(object.getType(), CUTPLANE_QUARTER);
    EXPECT_EQ(object.getName(), quarter->getName());
    EXPECT_TRUE(object.isGrouped());
    EXPECT_TRUE(object.isActive());
    EXPECT_FALSE(object.isRenderable());
    EXPECT_EQ(object.getPositionLocal(), placement.GetTranslate());
    EXPECT_EQ(object.getOrientationLocal(), placement.GetRotate());
    ASSERT_EQ(object.getLocalPlanesTransforms().size(), 2u);
    EXPECT_EQ(object.getLocalPlanesTransforms()[1].GetTranslate(), plane.GetTranslate());
    EXPECT_EQ(object.getExcludedInstanceIds(), (std::vector{oxDMInstanceId(4), oxDMInstanceId(9)}));
    EXPECT_EQ(object.getCutNode(), nullptr);
    ASSERT_EQ(back.getMeasurements().size(), 1u);
    EXPECT_EQ(back.getMeasurements()[0]->getId(), 11u);
    EXPECT_EQ(back.getMeasurements()[0]->getName(), QString("empty"));
    std::vector<IllustrateData*> taken;
    loaded->swapContent(taken);
    for (IllustrateData* owned : taken)
        delete owned;
}

TEST_F(ViewsStream, BadViewsAreRefusedWithALogRecord)
{
    const auto emptyTail = [](oxTestRecordWriter& r) {
        for (int i = 0; i < 7; ++i) // lists and counts
            r.u32(0);
    };
    struct Case {
        const char* name;
        std::function<void(oxTestRecordWriter&)> view;
    };
    const std::vector<Case> cases = {
        {"thumbnail smaller than its pixels",
         [&](oxTestRecordWriter& r) {
             viewHead(r, 4, 2, 2);
             emptyTail(r);
         }},
        {"negative thumbnail size",
         [&](oxTestRecordWriter& r) {
             viewHead(r, 0, -1, 0);
             emptyTail(r);
         }},
        {"hidden list longer than the data",
         [&](oxTestRecordWriter& r) {
             viewHead(r, 0, 0, 0);
             r.u32(0x40000000);
         }},
        {"measurement cut short",
         [&](oxTestRecordWriter& r) {
             viewHead(r, 0, 0, 0);
             for (int i = 0; i < 4; ++i)
                 r.u32(0);
             r.u32(1);
             r.u32(0);
             r.u32(0);
         }},
        {"view cut short", [&](oxTestRecordWriter& r) { r.u32(4); }},
    };
    for (const Case& row : cases) {
        ox::test::oxTestLogCapture log;
        EXPECT_FALSE(load(handWritten(row.view), false)) << "case " << row.name;
        EXPECT_FALSE(log.records().empty()) << "case " << row.name;
    }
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
        holder.swapContent(const_cast<std::vector<IllustrateData*>&>(holder.getViews()));
        EXPECT_EQ(holder.getViews().size(), 1u) << "swapping with itself changes nothing";
    }
    EXPECT_EQ(view->getId(), 1u);

    ox::oxPointer<IllustrateStreamedDatabase> holder = new IllustrateStreamedDatabase;
    ox::oxRttiInterface* target = nullptr;
    ASSERT_TRUE(holder->Clone(target));
    ox::oxPointer<IllustrateStreamedDatabase> copy = ox::oxStaticCast<IllustrateStreamedDatabase>(target);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getViews().empty());
    EXPECT_TRUE(holder->Equals(copy.get()));
    EXPECT_FALSE(holder->Equals(nullptr));
}

} // namespace
} // namespace kyd
