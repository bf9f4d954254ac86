/*
 * Checks that a camera frame, a position plus an orientation quaternion, survives being streamed,
 * compared, animated and printed, and that a picking listener passes its arguments on unchanged.
 * The frame tests mostly start from sampleFrame(), whose values the assertions compare exactly, so
 * changing it affects several of them. The animation test needs the frame type registered with Qt
 * before its values go into a QVariantAnimation. The last test uses no frame: it connects a lambda
 * to the listener's signal and compares addresses.
 */
#include "glview/camera/oxCameraFrame.h"
#include "glview/camera/oxPickingListener.h"

#include <QtCore/QBuffer>
#include <QtCore/QDataStream>
#include <QtCore/QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using ox::oxCameraFrame;
using Wm4::Vector3;

oxCameraFrame sampleFrame()
{
    oxCameraFrame frame;
    frame.mPosition = Vector3<float>(1.25f, -2.5f, 1e-7f);
    // The axis has length one (0.36 + 0.64 = 1), so the quaternion is a unit one, as the slerp in
    // the animation test needs.
    frame.mOrientation = Wm4::Quaternion<float>(Vector3<float>(0.6f, 0.0f, 0.8f), 0.7f);
    return frame;
}

TEST(CameraFrame, StreamRoundTripsAtBothPrecisions)
{
    struct Row {
        const char* name;
        QDataStream::FloatingPointPrecision precision;
        qint64 bytes;
    };
    // A frame is seven numbers, three for the position and four for the orientation: 7 * 4 = 28
    // bytes in single precision and 7 * 8 = 56 in double.
    for (const Row& row : {Row{"single", QDataStream::SinglePrecision, 28}, Row{"double", QDataStream::DoublePrecision, 56}}) {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out.setFloatingPointPrecision(row.precision);
            out << sampleFrame();
        }
        EXPECT_EQ(bytes.size(), row.bytes) << row.name;
        QDataStream in(bytes);
        // The precision is not stored in the stream, so the reader has to be set to the writer's
        // or it would take the wrong number of bytes per value.
        in.setFloatingPointPrecision(row.precision);
        oxCameraFrame read;
        in >> read;
        EXPECT_EQ(in.status(), QDataStream::Ok) << row.name;
        EXPECT_EQ(read, sampleFrame()) << row.name;
    }
}

TEST(CameraFrame, ShortStreamLeavesTheRestAsItWas)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Two of the seven values are written, so the read runs out at the third position
        // component.
        out << 1.0f << 2.0f;
    }
    QDataStream in(bytes);
    oxCameraFrame read = sampleFrame();
    in >> read;
    EXPECT_NE(in.status(), QDataStream::Ok);
    EXPECT_EQ(read.mPosition[0], 1.0f);
    EXPECT_EQ(read.mOrientation, sampleFrame().mOrientation);
}

TEST(CameraFrame, EqualityComparesOrientationBitsAndPositionsAsFloats)
{
    oxCameraFrame positive = sampleFrame();
    positive.mOrientation.Y() = 0.0f;
    oxCameraFrame negative = positive;
    negative.mOrientation.Y() = -0.0f;
    EXPECT_NE(positive, negative) << "+0 and -0 differ bit for bit";

    oxCameraFrame zeroPosition = positive;
    // Both frames keep +0 in the orientation's Y, so the sign of the position's zero is their sole
    // difference.
    zeroPosition.mPosition[2] = -0.0f;
    positive.mPosition[2] = 0.0f;
    EXPECT_EQ(positive, zeroPosition) << "positions compare as floats";

    oxCameraFrame nan = sampleFrame();
    nan.mPosition[1] = NAN;
    // Calls operator== directly, where EXPECT_NE would go through operator!=. A NaN in the
    // position makes a frame unequal even to itself.
    EXPECT_FALSE(nan == nan);
}

TEST(CameraFrame, InterpolatorEndsAreTheFramesAlongTheShorterArc)
{
    // QVariantAnimation looks up its interpolator by the type of its values, so registration comes
    // before they are set.
    oxCameraFrame::Register();
    oxCameraFrame from = sampleFrame();
    oxCameraFrame to;
    to.mPosition = Vector3<float>(11, 12, 13);
    // Negated: the same rotation as from, so the slerp stays at from.
    to.mOrientation = -from.mOrientation;

    QVariantAnimation animation;
    animation.setStartValue(from.toVariant());
    animation.setEndValue(to.toVariant());
    animation.setDuration(100);
    // The animation is not started: setCurrentTime computes the value at once, with 0, 50 and 100
    // of 100 ms giving progress 0, 0.5 and 1.
    animation.setCurrentTime(0);
    ASSERT_TRUE(animation.currentValue().canConvert<oxCameraFrame>());
    EXPECT_EQ(animation.currentValue().value<oxCameraFrame>(), from);
    animation.setCurrentTime(50);
    EXPECT_EQ(animation.currentValue().value<oxCameraFrame>().mOrientation, from.mOrientation);
    animation.setCurrentTime(100);
    const oxCameraFrame end = animation.currentValue().value<oxCameraFrame>();
    // The orientation is left out here: q and -q are one rotation but differ in their components.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(end.mPosition[i], to.mPosition[i]) << "component " << i;

    to.mOrientation = Wm4::Quaternion<float>(Vector3<float>(0, 0, 1), 0.3f);
    animation.setEndValue(to.toVariant());
    animation.setCurrentTime(100);
    // The dot product of the two orientations is about 0.97 here, so no sign is flipped and the
    // end has to equal the target exactly.
    EXPECT_EQ(animation.currentValue().value<oxCameraFrame>().mOrientation, to.mOrientation);
}

TEST(CameraFrame, TextAndMetaTypeName)
{
    oxCameraFrame frame;
    frame.mPosition = Vector3<float>(1, 2, 3);
    frame.mOrientation = Wm4::Quaternion<float>::IDENTITY;
    // The quaternion's W, 1 for the identity, is printed last, after X, Y and Z.
    EXPECT_EQ(frame.toString().toStdString(), "Position [1, 2, 3] - Orientation [0, 0, 0, 1]");
    EXPECT_EQ(QMetaType::type("oxCameraFrame"), oxCameraFrame::metaTypeId());
}

TEST(CameraFrame, PickingListenerHandsOnTheCallersValues)
{
    ox::oxPickingListener listener;
    ox::oxCoreGPUPickingListener& asListener = listener;
    const ox::oxCoreGPUPickingListener::oxPickedVector hits{{nullptr, 2.5f}};
    const ox::oxCoreGPUPickingListener::oxPickedVector* seen = nullptr;
    int seenX = 0;
    // A functor connected without a context object runs directly inside the emit, so the borrowed
    // address in seen can be compared with that of hits.
    QObject::connect(&listener, &ox::oxPickingListener::objectPickedSignal,
                     [&](const ox::oxCoreGPUPickingListener::oxPickedVector& picked, int x, int, void*) {
                         seen = &picked;
                         seenX = x;
                     });
    asListener.onObjectPicked(hits, 7, 9, nullptr);
    EXPECT_EQ(seen, &hits) << "emitted synchronously with the caller's vector";
    EXPECT_EQ(seenX, 7);
}

} // namespace
