/*
 * Pins how a view keeps and passes on its state: the camera's stream layout, the hidden and
 * ghosted bits, the orientation matrices, the thumbnail and cloning. The bits live in the
 * application's words, which the view reaches through the link made by setApplication; the same
 * link makes a camera change produce a thumbnail. A small counter connected to a signal shows how
 * often listeners are told, which is checked as closely as the values. Thumbnail captures come
 * from a fake engine view with one known colour.
 */
#include "../application/kydTestApplication.h"

#include "kernel/cutplanes/CutPlaneManager.h"
#include "kernel/cutplanes/CutPlaneObject.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/testsupport/kydTestDatabase.h"
#include "kernel/tools/MeasurementObject.h"

#include "scenegraph/engine/ox3DViewCoreInterface.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/testsupport/oxTestEngine.h"

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace kyd {
namespace {

using test::TestApplication;
using Mat3 = Wm4::Matrix3<float>;

// Counts the emissions of a signal.
struct Counter {
    int count = 0;
    // Takes a signal with whatever arguments it has and counts from construction on, so where a
    // counter is declared decides which emissions it sees. The slot captures this, so the counter
    // must not move.
    template <class Sender, class Signal>
    Counter(Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, [this](auto&&...) { ++count; });
    }
};

ox::oxCameraFrame frameAt(float x)
{
    ox::oxCameraFrame frame;
    frame.mPosition = Wm4::Vector3<float>(x, -2.0f, 3.5f);
    // Four parts of size 0.5 give a quaternion of length 1, so this is a valid rotation without
    // rounding.
    frame.mOrientation = Wm4::Quaternion<float>(0.5f, 0.5f, -0.5f, 0.5f);
    return frame;
}

TEST(CameraData, StreamRoundTripSendsOneSignalAndWritesNineZeros)
{
    test::ensureQApplication();
    CameraData source;
    source.setCameraFrame(frameAt(4.0f));
    source.setIsPerspective(false);
    source.editFrustum()[4] = 0.25f;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << source;
    }
    // Qt's default streams write floats as doubles: seven for the frame,
    // then the nine ignored values.
    constexpr int kFrameBytes = 7 * 8;
    // 56 bytes of frame, 72 of zeros, 48 for the six frustum values and two single bytes make 178.
    ASSERT_EQ(bytes.size(), kFrameBytes + 9 * 8 + 6 * 8 + 2);
    for (int i = kFrameBytes; i < kFrameBytes + 9 * 8; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    // Values found there on reading are discarded.
    const double stray = 7.0;
    // Overwrites the first of the nine zeros, at byte 56. The byte order of the copy does not
    // matter, because the value must not reach the target at all.
    std::memcpy(bytes.data() + kFrameBytes, &stray, sizeof(stray));

    CameraData target;
    Counter changes(&target, &CameraData::cameraDataChanged);
    QDataStream in(bytes);
    in >> target;
    // One emission for the whole record, though the frame, the perspective flag and the frustum
    // are all read.
    EXPECT_EQ(changes.count, 1);
    EXPECT_TRUE(target.getCameraFrame() == source.getCameraFrame());
    EXPECT_FALSE(target.isPerspective());
    EXPECT_TRUE(target.isSet());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(target.getFrustum()[i], source.getFrustum()[i]) << "frustum " << i;

    CameraData unset;
    const CameraData copy(unset);
    EXPECT_FALSE(copy.isSet()) << "the copy keeps the source's flag, though it stored a frame";
    Counter perspective(&unset, &CameraData::cameraDataChanged);
    unset.setIsPerspective(true);
    // A new camera is already in perspective, so setting true changes nothing and stays silent;
    // the switch to false is the first change.
    EXPECT_EQ(perspective.count, 0);
    unset.setIsPerspective(false);
    EXPECT_EQ(perspective.count, 1);
}

// A model database with N instances (ids 0 to N - 1) and one state word.
struct ViewFixture {
    TestApplication application;
    IllustrateData* view = nullptr;

    explicit ViewFixture(int instances = 4)
    {
        // Starts at 1 because instance 0 is already in the database: for 4 instances, three
        // additions give the ids 1 to 3.
        for (int i = 1; i < instances; ++i)
            test::addInstance(application.manager().editDatabase(), oxDMInstanceId(0));
        application.setInstanceState({0});
        view = &application.addActiveView(1);
        view->setApplication(&application);
    }
};

TEST(IllustrateView, InstanceStatesLiveInTheApplicationsWords)
{
    ViewFixture fixture;
    IllustrateData& view = *fixture.view;
    EXPECT_EQ(view.getVisibleInstances(), test::instanceIds({0, 1, 2, 3})) << "id 0 is visited like any other";
    Counter hidden(&view, &IllustrateData::hiddenGeometriesChanged);
    Counter ghosted(&view, &IllustrateData::ghostedGeometriesChanged);

    view.addInstancesToState(IllustrateData::Hidden, test::instanceIds({0, 2}));
    view.addInstancesToState(IllustrateData::Ghosted, {});
    EXPECT_EQ(hidden.count, 1);
    EXPECT_EQ(ghosted.count, 1) << "an empty list still tells";
    EXPECT_EQ(view.getHiddenInstances(), test::instanceIds({0, 2}));
    EXPECT_EQ(view.getVisibleInstances(), test::instanceIds({1, 3}));
    // Each instance has four bits, hidden being the lowest: id 0 sets bit 0 and id 2 sets bit 8,
    // which gives 0x101.
    EXPECT_EQ(fixture.application.getInstanceState()[0], uint64_t(0x101));

    const std::vector<uint64_t> before = fixture.application.getInstanceState();
    // At four bits an instance, the single 64-bit word covers ids 0 to 15, so 16 is the first id
    // without bits.
    const oxDMInstanceId pastTheWords(16);
    view.addInstancesToState(IllustrateData::Hidden, {pastTheWords});
    EXPECT_FALSE(view.isInstanceHidden(pastTheWords));
    EXPECT_FALSE(view.isInstanceGhosted(pastTheWords));
    EXPECT_EQ(fixture.application.getInstanceState(), before) << "an id past the words changes nothing";

    view.addInstancesToState(IllustrateData::Ghosted, test::instanceIds({3}));
    view.saveInternalData();
    // Changes in both directions after the save: hidden bits are taken away and a ghosted bit is
    // added, so applying has to set some bits and clear others.
    view.removeInstancesFromState(IllustrateData::Hidden, test::instanceIds({0, 2}));
    view.addInstancesToState(IllustrateData::Ghosted, test::instanceIds({1}));
    view.applyInternalData();
    EXPECT_EQ(view.getHiddenInstances(), test::instanceIds({0, 2}));
    EXPECT_EQ(view.getGhostedInstances(), test::instanceIds({3})) << "bits not saved are cleared";
    EXPECT_EQ(view.getUnGhostedInstances(), test::instanceIds({0, 1, 2}));
}

TEST(IllustrateView, FramesAreComparedByteForByte)
{
    test::ensureQApplication();
    IllustrateData view(nullptr, 1, 0);
    Counter root(&view, &IllustrateData::rootOrientationChanged);
    Counter reference(&view, &IllustrateData::referenceFrameChanged);
    view.setRootOrientation(Mat3::IDENTITY);
    EXPECT_EQ(root.count, 0) << "the matrix held";
    view.setReferenceFrame(IllustrateData::DefaultReferenceFrame());
    EXPECT_EQ(reference.count, 0);
    // The default frame written with positive zeros.
    view.setReferenceFrame(Mat3(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f));
    // The default frame holds a negative zero somewhere. A float comparison would find the two
    // matrices equal, but their bytes differ, so this counts as a change.
    EXPECT_EQ(reference.count, 1);
    const Mat3 turned(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    view.setRootOrientation(turned);
    EXPECT_EQ(root.count, 1);
    EXPECT_EQ(view.getRootOrientation(), turned);
}

// A view whose screenshot is a plain opaque picture of the given size.
class PictureView : public ox::test::oxTestView {
public:
    PictureView(int width, int height) : mWidth(width), mHeight(height) {}
    bool screenShot(ox::oxImage*& image) override
    {
        image = new ox::oxImage(ox::oxImage::IT_RGBA8888, mWidth, mHeight, nullptr, "shot");
        image->AllocateData();
        unsigned char* data = image->GetData();
        // One opaque colour all over, so that a row or column left blank by the scaling shows up
        // as a different pixel.
        for (int i = 0; i < mWidth * mHeight; ++i) {
            data[4 * i + 0] = 200;
            data[4 * i + 1] = 40;
            data[4 * i + 2] = 10;
            data[4 * i + 3] = 255;
        }
        return true;
    }

private:
    int mWidth;
    int mHeight;
};

TEST(IllustrateView, ThumbnailsAreSquareWithoutBlankLines)
{
    struct Row {
        const char* name;
        int width;
        int height;
        bool active;
        bool cameraSet;
        QSize size;
    };
    // The two captures larger than 96 both ways come out as 96 by 96 in spite of their
    // proportions; 80 by 60 is left alone and is not square. Without a capture, because the view
    // is inactive or its camera was not set, the picture is 175 by 175.
    const Row rows[] = {
        {"wide capture", 1920, 1080, true, true, QSize(96, 96)},
        {"tall capture", 300, 700, true, true, QSize(96, 96)},
        {"small capture keeps its size", 80, 60, true, true, QSize(80, 60)},
        {"inactive view", 1920, 1080, false, true, QSize(175, 175)},
        {"camera not set", 1920, 1080, true, false, QSize(175, 175)},
    };
    for (const Row& row : rows) {
        TestApplication application;
        ox::test::oxTestEngine engine;
        PictureView screen(row.width, row.height);
        engine.setView(&screen);
        application.renderer().setEngine(&engine, oxDMRenderer::DeferredEngine);
        IllustrateData& view = application.addActiveView(1);
        if (!row.active)
            application.setActiveIllustrateId(2);
        // Done before setApplication and before the counter: once linked, a camera change makes a
        // thumbnail by itself, and the count of 1 has to come from takeThumbnail.
        if (row.cameraSet)
            view.editCameraData().setCameraFrame(frameAt(1.0f));
        view.setApplication(&application);
        Counter ready(&view, &IllustrateData::thumbnailReady);
        view.takeThumbnail();
        EXPECT_EQ(ready.count, 1) << "case " << row.name;
        const QImage& thumbnail = view.getThumbnail();
        EXPECT_EQ(thumbnail.size(), row.size) << "case " << row.name;
        EXPECT_EQ(thumbnail.format(), QImage::Format_ARGB32) << "case " << row.name;
        if (row.active && row.cameraSet) {
            for (const QPoint corner : {QPoint(0, 0), QPoint(thumbnail.width() - 1, thumbnail.height() - 1),
                                        QPoint(0, thumbnail.height() - 1), QPoint(thumbnail.width() / 2, 0)}) {
                EXPECT_EQ(thumbnail.pixel(corner), qRgba(200, 40, 10, 255))
                    << "case " << row.name << ", no blank line at " << corner.x() << "," << corner.y();
            }
        }
        // The engine and the screen die before the application, being declared after it, so the
        // renderer has to let go of them first. The checks above are of the EXPECT kind and do not
        // leave the loop early.
        application.renderer().setEngine(nullptr, oxDMRenderer::NoEngine);
    }
}

TEST(IllustrateView, TheCameraIsConnectedToTheThumbnailOnce)
{
    TestApplication application;
    IllustrateData& view = application.addActiveView(1);
    view.setApplication(&application);
    // The repeated link must not add a second connection, or one camera change would signal twice.
    view.setApplication(&application);
    Counter ready(&view, &IllustrateData::thumbnailReady);
    view.editCameraData().setCameraFrame(frameAt(2.0f));
    EXPECT_EQ(ready.count, 1);
}

TEST(IllustrateView, CloningSharesMeasurementsAndMakesNewCutPlanes)
{
    TestApplication application;
    CutPlaneManager cutPlanes(&application);
    IllustrateData source(nullptr, 1, 0);
    source.setName(QStringLiteral("Bolt"));
    source.editCameraData().setCameraFrame(frameAt(3.0f));
    // The test keeps its own references, so the addresses stay valid for the comparisons with the
    // clone below.
    ox::oxPointer<CutPlaneObject> plane(new CutPlaneObject(nullptr, 7, CUTPLANE_SECTION));
    plane->setName(QStringLiteral("Cut"));
    source.addCutPlaneObject(plane.get());
    ox::oxPointer<MeasurementObject> measurement(new MeasurementObject(nullptr, 11));
    source.addMeasurementObject(measurement.get());
    source.tagInstance(QStringLiteral("Front"), oxDMInstanceId(3));
    source.editMaterialDifferences()[MaterialId(4)].name = QStringLiteral("Steel");

    // The clone has an application while the source and its cut plane have none, so a copied plane
    // that reports this application must have been bound to it during cloning.
    IllustrateData clone(&application, 2, 1);
    Counter names(&clone, &IllustrateData::nameChanged);
    Counter ready(&clone, &IllustrateData::thumbnailReady);
    clone.cloneDataFrom(source, &cutPlanes);
    EXPECT_EQ(clone.getName(), QStringLiteral("Bolt - copy"));
    // The name is set without its signal, while the thumbnail is announced once.
    EXPECT_EQ(names.count, 0);
    EXPECT_EQ(ready.count, 1);
    EXPECT_TRUE(clone.getCameraData().getCameraFrame() == source.getCameraData().getCameraFrame());
    ASSERT_EQ(clone.getMeasurementObjects().size(), 1u);
    EXPECT_EQ(clone.getMeasurementObjects()[0].get(), measurement.get()) << "shared";
    ASSERT_EQ(clone.getCutPlaneObjects().size(), 1u);
    const CutPlaneObject& copy = *clone.getCutPlaneObjects()[0];
    EXPECT_NE(&copy, plane.get()) << "a new object";
    EXPECT_EQ(copy.getId(), 7);
    EXPECT_EQ(copy.getName(), QStringLiteral("Cut"));
    EXPECT_EQ(copy.getApplication(), &application);
    EXPECT_EQ(clone.getTagsFromInstanceId(oxDMInstanceId(3)), std::vector<QString>{QStringLiteral("Front")});
    EXPECT_EQ(clone.getMaterialDifferences().at(MaterialId(4)).name, QStringLiteral("Steel"));
}

} // namespace
} // namespace kyd
