/*
 * Lays out stream headers and records as raw bytes, appended in call order. Bodies are built in a
 * writer of their own, so their length is known before the size field goes out.
 */
#include "scenegraph/testsupport/oxTestRecordWriter.h"

namespace ox::test {

void oxTestRecordWriter::header(const std::string& text)
{
    raw(text.c_str(), text.size() + 1);
}

void oxTestRecordWriter::header28(const std::string& text)
{
    // 27 characters of text and the NUL.
    std::string padded = text;
    // Pads or cuts: "VEB 5.20" gets 19 blanks, while longer text loses its end.
    padded.resize(27, ' ');
    padded.push_back('\0');
    raw(padded.data(), padded.size());
}

void oxTestRecordWriter::record(const std::string& typeName, uint64_t linkId,
                                const std::function<void(oxTestRecordWriter&)>& body, int64_t sizeOverride)
{
    oxTestRecordWriter inner(mVersion);
    if (body)
        body(inner);
    str(typeName);
    const bool sized = mVersion >= 0x60000;
    if (sized) {
        // Counts the whole record, this field included: a 17-character type name and a 20-byte
        // body give 4 + 17 + 4 + 8 + 20 = 53.
        const int64_t size = 4 + int64_t(typeName.size()) + 4 + 8 + int64_t(inner.bytes().size());
        i32(static_cast<int32_t>(sizeOverride >= 0 ? sizeOverride : size));
    }
    u64(linkId);
    raw(inner.bytes().data(), inner.bytes().size());
}

void oxTestRecordWriter::objectPart(const std::string& name, const std::vector<uint64_t>& controllers)
{
    str(name);
    i32(static_cast<int32_t>(controllers.size()));
    for (uint64_t id : controllers)
        u64(id);
}

} // namespace ox::test
