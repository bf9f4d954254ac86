#pragma once

#include "drivers/openctm/oxOpenCTMApi.h"

#include <cstdint>

namespace ox {
class oxCtmData;
class oxCtmStreamLoader;
} // namespace ox

namespace ox::oxCtm {

class CtmVezConvert;

// A growable byte area with a cursor, through which OpenCTM writes and reads
// its images in memory. Writing starts at the front of the content; reading
// starts at the front and ends at the content's size. The buffer owns its
// bytes and is never copied.
class OX_OPENCTM_API CtmBuffer {
public:
    enum BufferOpening : int32_t { OpenForReading = 0, OpenForWriting = 1, NotOpen = 2 };

    CtmBuffer() = default;
    ~CtmBuffer();
    CtmBuffer(const CtmBuffer&) = delete;
    CtmBuffer& operator=(const CtmBuffer&) = delete;

    // Reading needs content (set beforehand); writing empties the content and
    // makes room for at least size bytes. False, with a message, when the
    // buffer is open already, when there is nothing to read or for another mode.
    bool openBuffer(int32_t mode, uint64_t size);
    // The content and its size stay.
    void closeBuffer();
    // Frees the bytes.
    void clearBuffer();
    uint64_t getBufferSizeInBytes() const { return mSize; }
    uint64_t getCapacity() const { return mCapacity; }
    BufferOpening getMode() const { return mMode; }
    const unsigned char* getData() const { return mData; }

protected:
    friend class CtmVezConvert;
    friend class ox::oxCtmData;
    friend class ox::oxCtmStreamLoader;

    // Bytes moved: at most what is left after the cursor.
    uint64_t readCharData(void* destination, uint64_t count);
    // Appends at the cursor, growing the area by doubling.
    uint64_t writeCharData(const void* source, uint64_t count);
    // Refused while open or when the area cannot be allocated; without a
    // source the content is left as the area holds it.
    bool setCharData(uint64_t size, const void* source);
    unsigned char* editData() { return mData; }

private:
    // A new area of the capacity holding the first keep bytes of the old
    // one; false (the old area kept) when it cannot be allocated.
    bool replaceArea(uint64_t capacity, uint64_t keep);

    unsigned char* mData = nullptr;
    unsigned char* mCursor = nullptr;
    uint64_t mCapacity = 0;
    uint64_t mSize = 0;
    BufferOpening mMode = NotOpen;
};

} // namespace ox::oxCtm
