#pragma once

#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/stream/oxStreamVersion.h"

#include <cstdint>

namespace kyd::detail {

// Reads or writes fields of a given stream version in bytes it does not own,
// with the scene stream's checks: the model database is read and written in
// parts on several threads, each part in bytes of its own, which the
// document's stream then takes or gives whole.
class ByteViewStream : public ox::oxBaseStream {
public:
    ByteViewStream(char* bytes, uint64_t size, const ox::oxStreamVersion& version)
    {
        mBuffer = bytes;
        mBufferSize = size;
        mBufferNext = 0;
        SetVersion(version);
    }
    // Only read from.
    ByteViewStream(const char* bytes, uint64_t size, const ox::oxStreamVersion& version)
        : ByteViewStream(const_cast<char*>(bytes), size, version)
    {}
    ~ByteViewStream() override
    {
        mBuffer = nullptr;
        mBufferSize = 0;
    }
    ByteViewStream(const ByteViewStream&) = delete;
    ByteViewStream& operator=(const ByteViewStream&) = delete;

    // The base stream keeps no error of its own: a writer's refusal must
    // reach the document's stream.
    void setStreamError() override { mError = true; }
    bool hasError() const { return mError; }

private:
    bool mError = false;
};

} // namespace kyd::detail
