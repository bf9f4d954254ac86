/*
 * Checks the binary records of features and measurements: what is written at 6.30, what can still
 * be read from older versions, and which records are read and then dropped. Current records come
 * from save, are held against getDiskUsed and are loaded back; older ones are written field by
 * field, because their layout depends on the version of the stream. The records carry no length,
 * so the tests place data behind a record or compare the final read position to show that the
 * reader took exactly its bytes.
 */
#include "measure/features/oxGeometryDataFeature.h"
#include "measure/features/oxGeometryFeature.h"
#include "measure/measurement/oxMeasurementObject.h"
#include "measure/tests/oxMeasureTestFeatures.h"

#include "scenegraph/testsupport/oxTestBufferStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ox::measuretest;
using ox::oxPointer;
using ox::oxSingleFeature;
using ox::test::oxTestBufferStream;

namespace {

// The major version sits above the low 16 bits and the minor version in them: 0x6001E is 6 and
// 0x1E = 30.
constexpr std::uint32_t kV621 = 0x60015, kV625 = 0x60019, kV626 = 0x6001A, kV629 = 0x6001D, kV630 = 0x6001E;

// Makes the stream functions and setResult callable from the tests. The inherited constructor
// takes the id of the measurement.
class StreamedMeasurement : public ox::oxMeasurementObject {
public:
    using oxMeasurementObject::getDiskUsed;
    using oxMeasurementObject::load;
    using oxMeasurementObject::oxMeasurementObject;
    using oxMeasurementObject::save;
    using oxMeasurementObject::setResult;
};

ox::oxGenericTransformation<float> sampleInverse()
{
    ox::oxGenericTransformation<float> W;
    // Unequal scale factors and a translation keep this apart from the identity, which is what a
    // record without a world inverse yields.
    W.SetScale(Vec3(1, 2, 3));
    W.SetTranslate(Vec3(-1, 0.5f, 7));
    return W;
}

oxPointer<oxSingleFeature> samplePoint()
{
    ox::oxPointData point;
    point.position = Vec3(1, 2, 3);
    point.normal = Vec3(0, 0, 1);
    point.positionError = 0.25f;
    point.frameU = Vec3(1, 0, 0);
    point.frameV = Vec3(0, 1, 0);
    point.radius = 4;
    point.sourceType = 2;
    return oxPointer<oxSingleFeature>(new ox::oxPointFeature(point, sampleInverse()));
}

template <class T>
std::vector<char> saveBytes(const T& object, std::uint64_t& written)
{
    return ox::test::saveInline(object, kV630, written);
}

} // namespace

TEST(FeatureStreams, EveryKindWritesExactlyItsDiskUsed)
{
    ox::oxGeometryData box;
    box.boxMax = Vec3(1, 2, 3);
    box.axis0 = Vec3(1, 0, 0);
    const std::vector<std::pair<std::string, oxPointer<oxSingleFeature>>> rows = {
        {"point", samplePoint()},
        {"line", lineFeature({0, 0, 0}, {1, 2, 3})},
        {"arc", arcFeature({1, 1, 1}, {0, 0, 1}, {1, 0, 0}, 2.0f, 90.0f, sampleInverse())},
        {"whole geometry", oxPointer<oxSingleFeature>(new ox::oxGeometryFeature(box, sampleInverse()))},
        {"geometry data", oxPointer<oxSingleFeature>(new ox::oxGeometryDataFeature(sampleInverse()))},
    };
    // Sizes in the order of the rows. Kind and world inverse take 4 + 63 = 67 bytes, which is all
    // that geometry data writes. A point adds four vectors and three 4-byte values, 48 + 12 = 60,
    // giving 127; a line adds eight floats, giving 99; an arc adds four vectors and four floats,
    // giving 131.
    const std::uint32_t sizes[] = {127, 99, 131, 127, 67};
    for (size_t i = 0; i < rows.size(); ++i) {
        std::vector<char> probe;
        oxTestBufferStream sizing(probe, kV630);
        EXPECT_EQ(rows[i].second->getDiskUsed(sizing), sizes[i]) << "case " << rows[i].first;
        std::uint64_t written = 0;
        std::vector<char> bytes = saveBytes(*rows[i].second, written);
        EXPECT_EQ(written, sizes[i]) << "case " << rows[i].first;
        if (i == 4)
            continue; // geometry data is never read back
        oxTestBufferStream reader(bytes, kV630);
        // An arbitrary start value that shows whether the reader touches the variable.
        unsigned instance = 77;
        oxPointer<oxSingleFeature> back(oxSingleFeature::LoadAndCreate(reader, instance));
        ASSERT_TRUE(back) << "case " << rows[i].first;
        EXPECT_EQ(back->getFeatureType(), rows[i].second->getFeatureType()) << "case " << rows[i].first;
        EXPECT_TRUE(back->getWorldInverse() == rows[i].second->getWorldInverse()) << "case " << rows[i].first;
        EXPECT_EQ(instance, 77u) << "no instance id at 6.30";
        std::uint64_t again = 0;
        // Saving the loaded feature again and comparing the bytes also covers the fields that are
        // not compared one by one.
        EXPECT_EQ(saveBytes(*back, again), bytes) << "case " << rows[i].first;
    }

    for (bool withB : {false, true}) {
        StreamedMeasurement measurement(12);
        // The object lives on the stack. The extra reference keeps its count above zero, so a
        // smart pointer that takes and releases it during the calls cannot delete it.
        measurement.IncrementReferences();
        // The name has 7 characters but 8 bytes in UTF-8, so a size counted in characters would
        // differ from one counted in bytes.
        measurement.setName(QString::fromUtf8("Äbstand"));
        std::shared_ptr<ox::oxGeometryHolder> none;
        // The features are temporaries that last until the end of this statement, so a measurement
        // that keeps them needs references of its own.
        measurement.computeMeasure(nullptr, samplePoint().get(), {}, none, lineFeature({0, 0, 0}, {1, 0, 0}).get(), {},
                                   none, ox::oxMeasurementObject::COMPUTATION_MINIMUM);
        if (withB)
            measurement.setResult(Vec3(0, 0, 0), Vec3(3, 4, 0), ox::oxMeasurementObject::COMPUTATION_MINIMUM, 0.5f);
        else
            measurement.clearMeasure();
        std::vector<char> probe;
        oxTestBufferStream sizing(probe, kV630);
        std::uint64_t written = 0;
        saveBytes(measurement, written);
        // The size has to agree in both states, with a result set and after clearMeasure.
        EXPECT_EQ(written, measurement.getDiskUsed(sizing)) << (withB ? "with" : "without") << " features";
    }
}

TEST(FeatureStreams, OlderVersionsReadFieldByField)
{
    struct Row {
        const char* name;
        std::uint32_t version;
        bool instanceId, worldInverse, normal;
    };
    // The instance id is present up to 6.26 and gone at 6.29, while the world inverse and the
    // normal appear at 6.26. That version is the only row here with all three.
    const Row rows[] = {
        {"6.21", kV621, true, false, false},
        {"6.25", kV625, true, false, false},
        {"6.26", kV626, true, true, true},
        {"6.29", kV629, false, true, true},
    };
    for (const Row& row : rows) {
        // Larger than needed, and cut to the written length below so that its size can serve as
        // the expected end position.
        std::vector<char> bytes(1024);
        oxTestBufferStream writer(bytes, row.version);
        // A point record, then an arc record.
        writer.Write(std::int32_t(ox::FEATURE_POINT));
        // The optional fields have fixed places: the instance id follows the kind, then comes the
        // world inverse, and the normal follows the position or centre.
        if (row.instanceId)
            writer.Write(std::uint32_t(41));
        if (row.worldInverse)
            writer.Write(sampleInverse());
        writer.Write(Vec3(1, 2, 3));
        if (row.normal)
            writer.Write(Vec3(0, 1, 0));
        writer.Write(Vec3(1, 0, 0));
        writer.Write(Vec3(0, 0, 1));
        writer.Write(5.0f);
        writer.Write(0.125f);
        writer.Write(std::uint32_t(2));
        writer.Write(std::int32_t(ox::FEATURE_ARC_OF_CIRCLE));
        if (row.instanceId)
            writer.Write(std::uint32_t(42));
        if (row.worldInverse)
            writer.Write(sampleInverse());
        writer.Write(Vec3(9, 8, 7));
        if (row.normal)
            writer.Write(Vec3(0, 0, 1));
        writer.Write(Vec3(1, 0, 0));
        writer.Write(Vec3(0, 1, 0));
        for (float f : {2.0f, 90.0f, 0.01f, 0.5f})
            writer.Write(f);
        bytes.resize(size_t(writer.GetBufferNext()));

        oxTestBufferStream reader(bytes, row.version);
        unsigned idA = 0, idB = 0;
        oxPointer<oxSingleFeature> point(oxSingleFeature::LoadAndCreate(reader, idA));
        oxPointer<oxSingleFeature> arc(oxSingleFeature::LoadAndCreate(reader, idB));
        ASSERT_TRUE(point && arc) << "case " << row.name;
        // Two records in a row make a wrong length in the first one spoil the second. At 6.21 the
        // point takes 56 bytes and the arc 60, so the reader has to stop at 116.
        EXPECT_EQ(reader.GetBufferNext(), bytes.size()) << "case " << row.name;
        // Without an id in the record the variable keeps its initial 0.
        EXPECT_EQ(idA, row.instanceId ? 41u : 0u) << "case " << row.name;
        EXPECT_EQ(idB, row.instanceId ? 42u : 0u) << "case " << row.name;
        const auto& p = static_cast<const ox::oxPointFeature*>(point.get())->getPointData();
        const auto& a = static_cast<const ox::oxArcOfCircleFeature*>(arc.get())->getCircleData();
        EXPECT_EQ(p.position, Vec3(1, 2, 3)) << "case " << row.name;
        // A normal missing from the record is read as the zero vector, so code that uses the
        // normal of an old point has to expect that.
        EXPECT_EQ(p.normal, row.normal ? Vec3(0, 1, 0) : Vec3(0, 0, 0)) << "case " << row.name;
        EXPECT_EQ(p.radius, 5.0f) << "case " << row.name;
        EXPECT_EQ(p.sourceType, 2u) << "case " << row.name;
        EXPECT_EQ(a.center, Vec3(9, 8, 7)) << "case " << row.name;
        EXPECT_EQ(a.angle, 90.0f) << "case " << row.name;
        EXPECT_EQ(a.angleError, 0.5f) << "case " << row.name;
        // Records from before 6.26 get the identity as their world inverse.
        EXPECT_EQ(point->getWorldInverse().IsIdentity(), !row.worldInverse) << "case " << row.name;
    }
}

TEST(FeatureStreams, DroppedAndTransientRecordsAreConsumed)
{
    // Kind 4 (transient geometry data) is read as kind and world inverse and yields nothing.
    std::vector<char> bytes(1024);
    oxTestBufferStream writer(bytes, kV630);
    ox::oxGeometryDataFeature(sampleInverse()).save(writer);
    samplePoint()->save(writer);
    bytes.resize(size_t(writer.GetBufferNext()));
    oxTestBufferStream reader(bytes, kV630);
    unsigned id = 0;
    // Null does not mean the end of the stream or a failed read here: the record was consumed, and
    // the point behind it has to load normally.
    EXPECT_EQ(oxSingleFeature::LoadAndCreate(reader, id), nullptr);
    oxPointer<oxSingleFeature> next(oxSingleFeature::LoadAndCreate(reader, id));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->getFeatureType(), ox::FEATURE_POINT);

    // Before 6.21 a record is skipped by its old size and dropped.
    std::vector<char> old(1024);
    // 0x60014 is 6.20, the last version before the records that can be loaded.
    oxTestBufferStream oldWriter(old, 0x60014);
    oldWriter.Write(std::int32_t(ox::FEATURE_ARC_OF_CIRCLE));
    // The old arc body is 13 floats, or 52 bytes, after the kind. Their values do not matter
    // because they are skipped.
    for (int i = 0; i < 13; ++i)
        oldWriter.Write(float(i));
    // A marker right behind the record; it reads back as -5 only if exactly the old size was
    // skipped.
    oldWriter.Write(std::int32_t(-5));
    old.resize(size_t(oldWriter.GetBufferNext()));
    oxTestBufferStream oldReader(old, 0x60014);
    EXPECT_EQ(oxSingleFeature::LoadAndCreate(oldReader, id), nullptr);
    std::int32_t after = 0;
    oldReader.Read(after);
    EXPECT_EQ(after, -5);
}

TEST(FeatureStreams, MeasurementRecords)
{
    // Without feature A: an empty record that reads back as no feature.
    StreamedMeasurement lonely(5);
    lonely.setName("alone");
    std::uint64_t written = 0;
    std::vector<char> bytes = saveBytes(lonely, written);
    std::vector<char> probe;
    oxTestBufferStream sizing(probe, kV630);
    // A measurement without features still writes its id and name, and the size has to count them.
    EXPECT_EQ(written, lonely.getDiskUsed(sizing));
    // Starts with id 0, so the 5 checked below can only come from the stream.
    StreamedMeasurement back(0);
    oxTestBufferStream reader(bytes, kV630);
    unsigned a = 0, b = 0;
    ASSERT_TRUE(back.load(reader, a, b));
    EXPECT_FALSE(reader.HasReadFailed());
    EXPECT_EQ(reader.GetBufferNext(), bytes.size());
    EXPECT_EQ(back.getId(), 5u);
    EXPECT_EQ(back.getFeatureA(), nullptr);
    EXPECT_EQ(back.getFeatureB(), nullptr);
    EXPECT_EQ(back.getName(), QString("alone"));

    // A 6.25 measurement has result points but no mode, and a trailing byte.
    std::vector<char> old(2048);
    oxTestBufferStream writer(old, kV625);
    writer.Write(std::uint32_t(9));
    writer.Write(true);
    for (std::uint32_t instance : {3u, 4u}) {
        writer.Write(std::int32_t(ox::FEATURE_STRAIGHT_LINE));
        // At 6.25 each feature carries the instance id of its object; load hands the two ids back
        // through its last two arguments, A first.
        writer.Write(instance);
        // The eight floats of a line, with no world inverse before them at this version.
        for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 0.f})
            writer.Write(f);
    }
    writer.Write(std::string("old"));
    writer.Write(Vec3(0, 0, 0));
    // The points (0, 0, 0) and (0, 3, 4) are 5 apart, in agreement with the length 5 written after
    // the 0.5.
    writer.Write(Vec3(0, 3, 4));
    writer.Write(0.5f);
    writer.Write(5.0f);
    writer.Write(char(1));
    old.resize(size_t(writer.GetBufferNext()));
    StreamedMeasurement legacy(0);
    oxTestBufferStream oldReader(old, kV625);
    ASSERT_TRUE(legacy.load(oldReader, a, b));
    // Reaching the end shows that the trailing byte was consumed too; left unread, it would shift
    // whatever follows in the stream.
    EXPECT_EQ(oldReader.GetBufferNext(), old.size());
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 4u);
    EXPECT_TRUE(legacy.getFeatureA() && legacy.getFeatureB());
    EXPECT_EQ(legacy.getComputedDistanceLength(), 5.0f);
    // The stored length is restored, but without a mode the result does not count as valid, so
    // callers have to ask isComputedDistanceValid before they use it.
    EXPECT_FALSE(legacy.isComputedDistanceValid()) << "no mode before 6.26";
}
