#pragma once

#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/stream/oxStreamVersion.h"

#include <cstdint>
#include <vector>

namespace ox::test {

// A scene stream over a caller's byte buffer at a given version, so that
// inline forms (annotations, variant maps) can be written and read on their
// own, without object records around them. Writing past the buffer's end
// only counts the bytes, so a too small buffer shows in GetBufferNext().
class oxTestBufferStream : public oxBaseStream {
public:
    oxTestBufferStream(std::vector<char>& bytes, uint32_t version)
    {
        mBuffer = bytes.data();
        mBufferSize = bytes.size();
        mBufferNext = 0;
        SetVersion(oxStreamVersion::fromPacked(version));
    }
    ~oxTestBufferStream() override { mBuffer = nullptr; }
};

// Bytes of what save writes at the version, with the byte count that save
// actually wrote (to be compared with the declared size).
template <class T>
std::vector<char> saveInline(const T& object, uint32_t version, uint64_t& written)
{
    std::vector<char> bytes(1 << 16);
    {
        std::vector<char> probe;
        oxTestBufferStream sizing(probe, version);
        bytes.resize(size_t(object.getDiskUsed(sizing)) + 1024);
    }
    oxTestBufferStream stream(bytes, version);
    object.save(stream);
    written = stream.GetBufferNext();
    bytes.resize(size_t(written));
    return bytes;
}

} // namespace ox::test
