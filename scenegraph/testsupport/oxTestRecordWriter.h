#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ox::test {

// Stream versions the tests write and read, named after the writer release
// (kV630 is "VEB 6.30").
inline constexpr uint32_t kV401 = 0x40001;
inline constexpr uint32_t kV402 = 0x40002;
inline constexpr uint32_t kV403 = 0x40003;
inline constexpr uint32_t kV404 = 0x40004;
inline constexpr uint32_t kV410 = 0x4000A;
inline constexpr uint32_t kV411 = 0x4000B;
inline constexpr uint32_t kV501 = 0x50001;
inline constexpr uint32_t kV502 = 0x50002;
inline constexpr uint32_t kV520 = 0x50014;
inline constexpr uint32_t kV600 = 0x60000;
inline constexpr uint32_t kV620 = 0x60014;
inline constexpr uint32_t kV630 = 0x6001E;

// Builds scene-stream bytes field by field, the way a writer of a given version
// laid them out, so that tests can feed old or damaged streams to the readers.
//
//   oxTestRecordWriter w(0x50014);            // 5.20: no record sizes
//   w.header28("VEB 5.20");                  // the older 28-byte header
//   w.topLevel();
//   w.record("oxTest.oxTestNode", 0x10, [](oxTestRecordWriter& r) {
//       r.objectPart("name", {}); r.i32(7); r.i32(0);
//   });
class oxTestRecordWriter {
public:
    explicit oxTestRecordWriter(uint32_t version) : mVersion(version) {}

    // "VEB 6.30" and its NUL (9 bytes).
    void header(const std::string& text);
    // Older header: the text padded with blanks to 27 characters, then the NUL.
    void header28(const std::string& text);
    void topLevel() { str("Top Level"); }

    // Type name, record size (from 6.00; computed unless given), link id, body.
    void record(const std::string& typeName, uint64_t linkId, const std::function<void(oxTestRecordWriter&)>& body,
                int64_t sizeOverride = -1);
    // The oxObject part: name, controller count, controller link ids.
    void objectPart(const std::string& name, const std::vector<uint64_t>& controllers);

    void i32(int32_t v) { raw(&v, 4); }
    void u32(uint32_t v) { raw(&v, 4); }
    void i16(int16_t v) { raw(&v, 2); }
    void u64(uint64_t v) { raw(&v, 8); }
    void f32(float v) { raw(&v, 4); }
    void f64(double v) { raw(&v, 8); }
    void u8(uint8_t v) { raw(&v, 1); }
    void str(const std::string& s)
    {
        i32(static_cast<int32_t>(s.size()));
        raw(s.data(), s.size());
    }
    void raw(const void* data, size_t size)
    {
        const char* p = static_cast<const char*>(data);
        mBytes.insert(mBytes.end(), p, p + size);
    }

    const std::vector<char>& bytes() const { return mBytes; }
    std::vector<char>& editBytes() { return mBytes; }
    uint32_t version() const { return mVersion; }

private:
    uint32_t mVersion;
    std::vector<char> mBytes;
};

} // namespace ox::test
