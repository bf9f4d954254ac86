/*
 * Checks the names, icons, signals, stream form and usage count of MeasurementObject. Small
 * helpers build point, line and arc features, which the tests hand over through setComputation()
 * or the feature setters before reading the derived text, path or state. The stream test saves an
 * object and loads the bytes into a second one at the same version. Tests that need units or a
 * usage report use a TestApplication, the others pass a null application.
 */
#include "../application/kydTestApplication.h"

#include "kernel/illustrate/IllustrateData.h"
#include "kernel/tools/MeasurementObject.h"

#include "measure/features/oxArcOfCircleFeature.h"
#include "measure/features/oxLineFeature.h"
#include "measure/features/oxPointFeature.h"

#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/testsupport/oxTestBufferStream.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace kyd::test {
namespace {

using Vec3 = Wm4::Vector3<float>;
using Transform = ox::oxGenericTransformation<float>;
using ox::oxPointer;
using ox::oxSingleFeature;
using Mode = ox::oxMeasurementObject::COMPUTATION_MODE;

// Lets the tests call onDistanceComputed() directly, as if a computation had just ended, without
// running one.
class Measurement : public MeasurementObject {
public:
    using MeasurementObject::MeasurementObject;
    using MeasurementObject::onDistanceComputed;
};

oxPointer<oxSingleFeature> point(const Vec3& position)
{
    return oxPointer<oxSingleFeature>(new ox::oxPointFeature(position, Vec3(0, 0, 1), Transform()));
}

// The end point and the stored length are separate fields, so both are set from the same value to
// agree.
oxPointer<oxSingleFeature> line(float length)
{
    ox::oxStraightLineData data;
    data.end = Vec3(length, 0, 0);
    data.length = length;
    return oxPointer<oxSingleFeature>(new ox::oxLineFeature(data, Transform()));
}

// The angle is in degrees. 360 makes the feature count as a full circle in names and icons, while
// 90 or 120 makes it an arc.
oxPointer<oxSingleFeature> arc(float radius, float angle)
{
    ox::oxArcOfCircleData data;
    data.normal = Vec3(0, 0, 1);
    data.axisU = Vec3(1, 0, 0);
    data.axisV = Vec3(0, 1, 0);
    data.radius = radius;
    data.angle = angle;
    return oxPointer<oxSingleFeature>(new ox::oxArcOfCircleFeature(data, Transform()));
}

// The default name is built from the kinds of the features and a measured value, formatted in the
// scene's units. The expected texts call getSceneUnitsString() themselves, so they hold whatever
// unit the application uses.
TEST(MeasurementObjects, DefaultNamesDescribeTheFeatures)
{
    TestApplication application;
    oxPointer<Measurement> between(new Measurement(&application, 1));
    EXPECT_EQ(between->getComputationMode(), ox::oxMeasurementObject::COMPUTATION_MINIMUM);
    // Selected first, so that the check below proves that setComputation() clears the selection.
    between->setSelected(true);
    between->setComputation(oxDMInstanceId(), line(30), oxDMInstanceId(), point(Vec3(1, 1, 1)), Vec3(0, 0, 0),
                            Vec3(12.5f, 0, 0), 0.0f, ox::oxMeasurementObject::COMPUTATION_MINIMUM);
    // The point is named first although it was passed as feature B, so the name does not follow
    // the A and B order. The value 12.5 is the distance between the two given positions, not the
    // line's length of 30.
    EXPECT_EQ(between->getName(), "Point to Line   " + application.getSceneUnitsString(12.5f, true));
    EXPECT_FALSE(between->isSelected());
    EXPECT_EQ(between->getMeasureRepresentation(), nullptr) << "the display waits for its update";

    oxPointer<Measurement> circle(new Measurement(&application, 2));
    circle->setFeatureA(arc(5, 360), oxDMInstanceId());
    circle->updateDefaultName();
    // A circle is named by its diameter: radius 5 gives 10.
    EXPECT_EQ(circle->getName(), QString::fromUtf8("Circle   \u2300 ") + application.getSceneUnitsString(10, true));
    EXPECT_TRUE(MeasurementObject::GetFeatureName(&application, arc(5, 90), Transform(), false) == "Arc of circle");
    // A null feature is allowed and gives a fixed text.
    EXPECT_EQ(MeasurementObject::GetFeatureName(&application, nullptr, Transform(), true),
              QString("Undefined measurement"));
}

TEST(MeasurementObjects, ComputationNamesByModeAndKinds)
{
    struct Row {
        int mode, a, b;
        const char* text;
    };
    // Modes and kinds are plain numbers cast to the enums, so renumbering either enum breaks these
    // rows even if the texts stay the same. The order of the kinds matters: mode 7 names the pair
    // 3, 2 but gives an empty text for 0, 0. Modes 1 and 9 are expected to have no text either.
    const Row rows[] = {
        {0, 0, 0, "Point/Point"},  {0, 2, 0, "Point/Circle"},   {0, 3, 1, "Line/Geometry"},
        {0, 1, 0, "Minimun"},      {0, 1, 1, "Minimun"},        {2, 1, 3, "Plane/Plane"},
        {5, 0, 0, "Box/Box"},      {7, 3, 2, "Center/Geometry"}, {7, 0, 0, ""},
        {8, 3, 2, "Circle/Box"},   {8, 2, 2, ""},               {1, 0, 0, ""},
        {9, 0, 0, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MeasurementObject::GetComputationName(Mode(row.mode), ox::tFeatureType(row.a),
                                                        ox::tFeatureType(row.b)),
                  QString(row.text))
            << "case " << row.mode << " " << row.a << " " << row.b;
}

TEST(MeasurementObjects, IconsFollowFeatureA)
{
    struct Row {
        const char* name;
        oxPointer<oxSingleFeature> a, b;
        const char* icon;
    };
    // The first two rows share the same kind of A and differ in B alone: without a B the icon is
    // the general one, with a B it follows A. Without A the path is empty, even though B is set.
    const Row rows[] = {
        {"single feature", point(Vec3()), nullptr, ":/icons/icons/measure_between_off.png"},
        {"from a point", point(Vec3()), line(1), ":/icons/icons/measure_point.png"},
        {"from a line", line(1), point(Vec3()), ":/icons/icons/measure_line.png"},
        {"from a circle", arc(1, 360), point(Vec3()), ":/icons/icons/measure_circle.png"},
        {"from an arc", arc(1, 120), point(Vec3()), ":/icons/icons/measure_arc.png"},
        {"without A", nullptr, point(Vec3()), ""},
    };
    for (const Row& row : rows) {
        oxPointer<Measurement> measurement(new Measurement(nullptr, 1));
        measurement->setFeatureA(row.a, oxDMInstanceId());
        measurement->setFeatureB(row.b, oxDMInstanceId());
        EXPECT_EQ(measurement->getIconPath(), QString(row.icon)) << "case " << row.name;
    }
}

TEST(MeasurementObjects, ClearingBKeepsA)
{
    oxPointer<Measurement> measurement(new Measurement(nullptr, 1));
    measurement->setFeatureA(point(Vec3()), oxDMInstanceId(4));
    measurement->setFeatureB(line(2), oxDMInstanceId(5));
    // The spies are made after both features are set, so the signals of the setup are not counted.
    QSignalSpy changedA(measurement.get(), &MeasurementObject::featureAChanged);
    QSignalSpy changedB(measurement.get(), &MeasurementObject::featureBChanged);
    // The argument picks the side: false clears B. Its feature and its instance id go together,
    // and featureBChanged is sent once for the pair, while A keeps id 4.
    measurement->clearFeature(false);
    EXPECT_NE(measurement->getFeatureA(), nullptr);
    EXPECT_EQ(measurement->getFeatureInstanceIdA(), oxDMInstanceId(4));
    EXPECT_EQ(measurement->getFeatureB(), nullptr);
    EXPECT_EQ(measurement->getFeatureInstanceIdB(), oxDMInstanceId());
    EXPECT_EQ(changedA.size(), 0);
    EXPECT_EQ(changedB.size(), 1);
}

TEST(MeasurementObjects, StreamFormCarriesInstanceIdsFrom629)
{
    // The engine writes its records in the newest form only: a 6.28 writer
    // gets the same bytes without the ids, which the engine cannot read back
    // as 6.28, so only the size of that row is checked.
    struct Row {
        const char* name;
        uint32_t version;
        bool withFeatures;
        uint32_t expectedA;
    };
    // The version holds the major number above the low 16 bits and the minor number in them:
    // 0x6001D is 6 and 0x1D, that is 6.29. The last row has ids but null features, so a record
    // without features must load too.
    const Row rows[] = {{"6.28", 0x6001C, false, 0}, {"6.29", 0x6001D, true, 7}, {"6.30", 0x6001E, false, 7}};
    for (const Row& row : rows) {
        oxPointer<Measurement> measurement(new Measurement(nullptr, 3));
        if (row.withFeatures)
            measurement->setComputation(oxDMInstanceId(7), point(Vec3(1, 2, 3)), oxDMInstanceId(8), line(4), Vec3(),
                                        Vec3(0, 3, 4), 0.25f, ox::oxMeasurementObject::COMPUTATION_MINIMUM);
        else
            measurement->setComputation(oxDMInstanceId(7), nullptr, oxDMInstanceId(8), nullptr, Vec3(), Vec3(), 0,
                                        ox::oxMeasurementObject::COMPUTATION_MINIMUM);
        measurement->setName("kept");
        // The buffer is made larger than the record needs and then cut to the bytes written, so
        // that its size can be compared with getDiskUsed().
        std::vector<char> bytes(4096);
        ox::test::oxTestBufferStream writer(bytes, row.version);
        measurement->save(writer);
        bytes.resize(size_t(writer.GetBufferNext()));
        EXPECT_EQ(bytes.size(), measurement->getDiskUsed(writer)) << "case " << row.name;
        if (row.version < 0x6001D)
            continue;

        // Starts with no name, features or ids set by the test, so what is checked below must come
        // from the stream. The reader is given the version the writer used, since the layout
        // depends on it.
        oxPointer<Measurement> back(new Measurement(nullptr, 0));
        ox::test::oxTestBufferStream reader(bytes, row.version);
        ASSERT_TRUE(back->load(reader)) << "case " << row.name;
        // A field that load() forgets would leave bytes unread here even if the values checked
        // below were right.
        EXPECT_EQ(reader.GetBufferNext(), bytes.size()) << "case " << row.name << ": nothing left behind";
        EXPECT_EQ(back->getName(), QString("kept")) << "case " << row.name;
        EXPECT_EQ(back->getFeatureInstanceIdA(), oxDMInstanceId(row.expectedA)) << "case " << row.name;
        if (row.withFeatures) {
            EXPECT_EQ(back->getFeatureInstanceIdB(), oxDMInstanceId(8));
            // The second position is (0, 3, 4), and sqrt(9 + 16) is 5.
            EXPECT_FLOAT_EQ(back->getComputedDistanceLength(), 5.0f);
            ASSERT_NE(back->getFeatureB(), nullptr);
            EXPECT_EQ(back->getFeatureB()->getFeatureType(), ox::FEATURE_STRAIGHT_LINE);
        }
    }
}

TEST(MeasurementObjects, ComputedDistancesCountInTheUsageReport)
{
    TestApplication application;
    IllustrateData& view = application.addActiveView(1);
    oxPointer<Measurement> measurement(new Measurement(&application, 1));
    view.editMeasurementObjects().emplace_back(measurement.get());
    QSignalSpy computed(measurement.get(), &MeasurementObject::distanceComputed);
    // Reads the counter afresh at each call; the test compares differences, so a count already in
    // the report does no harm.
    const auto count = [&application] {
        return application.editActivityReport().getMap(true).getValuePath("authoring/measure/computed").toInteger();
    };
    const auto before = count();
    measurement->onDistanceComputed();
    measurement->onDistanceComputed();
    EXPECT_EQ(count(), before + 2);
    EXPECT_EQ(computed.size(), 2);
    EXPECT_NE(measurement->getMeasureRepresentation(), nullptr);
    // Three children after two calls: a repeated computation must not pile up display nodes.
    EXPECT_EQ(measurement->getMeasureRepresentation()->getNbChildren(), 3);
}

} // namespace
} // namespace kyd::test
