/*
 * Turns ViewRecordSpec values into the bytes of a stream at a chosen version. viewsStream() writes
 * the header and one top-level record and calls writeView() for each spec, which takes the version
 * from the writer and decides which fields are written, how wide and where. Versions are packed
 * with the major number in the high 16 bits and the minor in the low 16, so 0x60014 is 6.20 and
 * 0x6001E is 6.30. Fields carry no names, so the order of the calls is the format.
 */
#pragma once

// Writes illustrate-view records the way each version laid them out, so that
// the tests (and the fuzzer's seeds) can feed old and damaged views to the
// reader.

#include "scenegraph/testsupport/oxTestRecordWriter.h"

#include <QtCore/QByteArray>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kyd::test {

// Values are written as given, with no check that they agree, so a spec can also describe a
// damaged view. A field the version has no place for is dropped silently, as tags are below 6.25.
struct ViewRecordSpec {
    struct Transformation {
        std::vector<uint32_t> ids;
        // Written in full from 6.29; from 6.25 to 6.28 only whether it equals 1 is kept.
        int32_t mode = 0;
    };
    struct CutPlane {
        uint32_t id = 1;
        std::string name;
        std::vector<uint32_t> excluded;
    };
    struct Measurement {
        uint32_t id = 1;
        std::string name;
        // Instance A is written from 6.21 on, instance B from 6.29 on.
        uint32_t instanceA = 0;
        uint32_t instanceB = 0;
    };
    struct Difference {
        int32_t type = -1;
        std::string name;
        bool deleted = false;
        std::vector<uint32_t> added;
        std::vector<uint32_t> removed;
    };
    struct Tag {
        std::string name;
        std::vector<uint32_t> ids;
    };

    uint32_t id = 4;
    uint32_t parentId = 0;
    std::string name = "View";
    // Byte count, width, height; the pixels written are the byte count.
    std::array<int32_t, 3> thumbnail{0, 0, 0};
    std::array<float, 3> position{1.0f, 2.0f, 3.0f};
    // w, x, y, z.
    std::array<float, 4> orientation{1.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 6> frustum{-0.5f, 0.5f, -0.4f, 0.4f, 1.0f, 100.0f};
    // The columns of an old reference frame (6.23 to 6.29).
    std::array<float, 9> oldFrame{1, 0, 0, 0, 0, 1, 0, -1, 0};
    bool perspective = true;
    bool isSet = true;
    std::vector<uint32_t> hidden;
    std::vector<uint32_t> ghosted;
    std::vector<Transformation> transformations;
    std::vector<CutPlane> cutPlanes;
    std::vector<Measurement> measurements;
    std::vector<Difference> differences;
    std::vector<Tag> tags;
};

inline void writeIds(ox::test::oxTestRecordWriter& r, const std::vector<uint32_t>& ids)
{
    r.u32(uint32_t(ids.size()));
    for (uint32_t id : ids)
        r.u32(id);
}

// An identity transformation in its 63-byte stream form.
inline void writeIdentity(ox::test::oxTestRecordWriter& r)
{
    // Indexes 0, 4 and 8 are the diagonal of the 3x3 matrix. These nine floats take 36 bytes, the
    // next two loops 12 each, and the three flags bring the total to 63.
    for (int i = 0; i < 9; ++i)
        r.f32(i % 4 == 0 ? 1.0f : 0.0f);
    for (int i = 0; i < 3; ++i)
        r.f32(0.0f);
    for (int i = 0; i < 3; ++i)
        r.f32(1.0f);
    r.u8(1);
    r.u8(1);
    r.u8(1);
}

inline void writeMatrix(ox::test::oxTestRecordWriter& r, const std::array<float, 9>& rows)
{
    for (float value : rows)
        r.f32(value);
}

inline void writeView(ox::test::oxTestRecordWriter& r, const ViewRecordSpec& view)
{
    const uint32_t v = r.version();
    r.u32(view.id);
    r.u32(view.parentId);
    r.str(view.name);
    if (v >= 0x60014) {
        for (int32_t field : view.thumbnail)
            r.i32(field);
        // The byte count alone decides how many pixels follow, whatever width and height say: {3,
        // 10, 10} gives 0x40, 0x41, 0x42. A negative count is still written, but with no pixel
        // bytes after it.
        for (int32_t i = 0; i < view.thumbnail[0]; ++i)
            r.u8(uint8_t(0x40 + i % 7));
    }
    for (float value : view.position)
        r.f32(value);
    for (float value : view.orientation)
        r.f32(value);
    for (float value : view.frustum)
        r.f32(value);
    if (v >= 0x60017 && v < 0x6001E)
        for (float value : view.oldFrame)
            r.f32(value);
    r.u8(view.perspective ? 1 : 0);
    r.u8(view.isSet ? 1 : 0);
    if (v >= 0x6001A)
        writeMatrix(r, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    // From 6.30 the frame is stored here by rows, no longer before the flags by columns. It is the
    // default oldFrame: columns (1,0,0), (0,0,1), (0,-1,0) read across as rows (1,0,0), (0,0,-1),
    // (0,1,0). The values are fixed, so changing oldFrame has no effect at 6.30. -0.0f compares
    // equal to zero but has its sign bit set in the bytes.
    if (v >= 0x6001E)
        writeMatrix(r, {1, 0, -0.0f, 0, 0, -1, 0, 1, -0.0f});
    writeIds(r, view.hidden);
    writeIds(r, view.ghosted);
    r.u32(uint32_t(view.transformations.size()));
    for (const auto& record : view.transformations) {
        writeIds(r, record.ids);
        writeIdentity(r);
        // A mode of 2 is written as the integer 2 at 6.29, as the byte 0 at 6.28 and not at all at
        // 6.24.
        if (v >= 0x6001D)
            r.i32(record.mode);
        else if (v >= 0x60019)
            r.u8(record.mode == 1 ? 1 : 0);
    }
    // Strictly above 6.10, so the list starts at 6.11; before that even its count is left out.
    if (v > 0x6000A) {
        r.u32(uint32_t(view.cutPlanes.size()));
        for (const auto& plane : view.cutPlanes) {
            r.u32(plane.id);
            r.i32(0);
            r.str(plane.name);
            r.u8(0);
            r.u8(1);
            r.u8(1);
            for (int i = 0; i < 3; ++i)
                r.f32(0.0f);
            writeMatrix(r, {1, 0, 0, 0, 1, 0, 0, 0, 1});
            r.u32(0);
            writeIds(r, plane.excluded);
        }
    }
    if (v >= 0x60014) {
        r.u32(uint32_t(view.measurements.size()));
        for (const auto& measurement : view.measurements) {
            r.u32(measurement.id);
            r.u8(0);
            r.i32(-1); // no feature A: its instance id from 6.21 to 6.28, its placement from 6.26
            // Instance A stands ahead of the name from 6.21 to 6.28 and behind it, next to
            // instance B, from 6.29. The ranges do not overlap, so it is written at most once, and
            // at 6.20 not at all.
            if (v >= 0x60015 && v < 0x6001D)
                r.u32(measurement.instanceA);
            if (v >= 0x6001A)
                writeIdentity(r);
            r.str(measurement.name);
            if (v < 0x6001D)
                r.u8(0); // a flag older writers left at the end
            if (v >= 0x6001D) {
                r.u32(measurement.instanceA);
                r.u32(measurement.instanceB);
            }
        }
        r.u32(uint32_t(view.differences.size()));
        for (const auto& difference : view.differences) {
            r.i32(difference.type);
            r.str(difference.name);
            r.u8(difference.deleted ? 1 : 0);
            writeIds(r, difference.added);
            writeIds(r, difference.removed);
            // These 32 bytes belong to each difference, even when its lists are empty; without
            // them the next record would start too early.
            for (int i = 0; i < 4; ++i)
                r.u64(0);
        }
    }
    if (v >= 0x60019) {
        r.u32(uint32_t(view.tags.size()));
        for (const auto& tag : view.tags) {
            r.str(tag.name);
            writeIds(r, tag.ids);
        }
    }
}

// A whole stream of one views holder at the version.
inline QByteArray viewsStream(uint32_t version, const std::vector<ViewRecordSpec>& views)
{
    ox::test::oxTestRecordWriter w(version);
    // The longest possible text, "VEB 65535.65535", is 15 characters plus the terminator. The
    // minor is padded to two digits, so 0x60009 gives "VEB 6.09".
    char header[16];
    std::snprintf(header, sizeof(header), "VEB %u.%02u", version >> 16, version & 0xFFFF);
    w.header(header);
    w.topLevel();
    w.record("kyd.IllustrateStreamedDatabase", 0x10, [&](ox::test::oxTestRecordWriter& r) {
        r.objectPart("", {});
        r.u32(uint32_t(views.size()));
        for (const ViewRecordSpec& view : views)
            writeView(r, view);
    });
    // QByteArray copies the bytes, so the result does not depend on the local writer.
    return QByteArray(w.bytes().data(), int(w.bytes().size()));
}

} // namespace kyd::test
