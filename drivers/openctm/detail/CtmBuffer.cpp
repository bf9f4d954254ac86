/*
 * Keeps one heap array with a capacity, a content size and a cursor that reads and writes advance.
 * Growth goes through replaceArea, which leaves the cursor to its caller. Content comes from
 * setCharData or from a writing pass through writeCharData; a reading pass then takes it in pieces
 * with readCharData, which returns 0 at the end. One pass has to be closed before the next can
 * open.
 */
#include "drivers/openctm/detail/CtmBuffer.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>

namespace ox::oxCtm {

CtmBuffer::~CtmBuffer()
{
    clearBuffer();
}

bool CtmBuffer::replaceArea(uint64_t capacity, uint64_t keep)
{
    auto* area = new (std::nothrow) unsigned char[capacity];
    if (!area)
        return false;
    // On the first allocation mData is null and keep is 0, so nothing is copied.
    if (keep > 0)
        std::memcpy(area, mData, keep);
    delete[] mData;
    mData = area;
    mCapacity = capacity;
    return true;
}

bool CtmBuffer::openBuffer(int32_t mode, uint64_t size)
{
    if (mMode != NotOpen) {
        std::cout << "CtmBuffer::openBuffer has been called whereas buffer is open" << std::endl;
        return false;
    }
    switch (mode) {
    case OpenForReading:
        if (mSize == 0) {
            std::cout << "CtmBuffer::openBuffer has been called whereas buffer is empty" << std::endl;
            std::cout << "Did you forget to call setData ?" << std::endl;
            return false;
        }
        mMode = OpenForReading;
        mCursor = mData;
        return true;
    case OpenForWriting: {
        // A large enough area is reused, so capacity never shrinks here.
        if (mCapacity < size && !replaceArea(size, 0))
            return false;
        mMode = OpenForWriting;
        mSize = 0;
        mCursor = mData;
        return true;
    }
    default: std::cout << "CtmBuffer::openBuffer has been called with invalid mode" << std::endl; return false;
    }
}

void CtmBuffer::closeBuffer()
{
    mCursor = nullptr;
    mMode = NotOpen;
}

void CtmBuffer::clearBuffer()
{
    delete[] mData;
    mData = nullptr;
    mCursor = nullptr;
    mCapacity = 0;
    mSize = 0;
    mMode = NotOpen;
}

bool CtmBuffer::setCharData(uint64_t size, const void* source)
{
    if (mMode != NotOpen) {
        std::cout << "CtmBuffer::setCharData has been called whereas buffer is open" << std::endl;
        return false;
    }
    // On failure the old content and size remain.
    if (mCapacity < size && !replaceArea(size, 0))
        return false;
    mSize = size;
    if (source && size > 0)
        std::memcpy(mData, source, size);
    return true;
}

uint64_t CtmBuffer::readCharData(void* destination, uint64_t count)
{
    if (count == 0 || !mCursor)
        return 0;
    // The cursor stays between mData and mData + mSize, so this cannot wrap below zero.
    const uint64_t left = mSize - uint64_t(mCursor - mData);
    const uint64_t taken = std::min(count, left);
    if (taken > 0)
        std::memcpy(destination, mCursor, taken);
    mCursor += taken;
    return taken;
}

uint64_t CtmBuffer::writeCharData(const void* source, uint64_t count)
{
    if (count == 0)
        return 0;
    if (mSize + count > mCapacity) {
        // Doubling an empty area would never reach the size: start from what is needed.
        uint64_t capacity = mCapacity == 0 ? mSize + count : mCapacity;
        // With capacity 1048576, size 1048570 and count 10, 1048580 bytes are needed and one
        // doubling gives 2097152.
        while (capacity < mSize + count)
            capacity *= 2;
        if (!replaceArea(capacity, mSize))
            return 0;
        // The old cursor pointed into the freed area.
        mCursor = mData + mSize;
    }
    // A closed buffer has no cursor; the bytes then go after its content.
    if (!mCursor)
        mCursor = mData + mSize;
    std::memcpy(mCursor, source, count);
    mCursor += count;
    mSize += count;
    return count;
}

} // namespace ox::oxCtm
