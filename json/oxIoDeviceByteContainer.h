#pragma once

#include "json/oxJsonApi.h"

#include "system/oxIoDevice.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ox {

// A device over a byte container held by reference (not owned), with separate
// read and write positions. Writes grow the container; reads past its end
// deliver fewer bytes without error. Only seeks outside the container are
// errors.
// Exported so that a writer in one library recognises a container device made in another.
template <class Container>
class OX_JSON_API oxIoDeviceByteContainer : public oxIoDevice {
public:
    explicit oxIoDeviceByteContainer(Container& container) : mContainer(container) {}

    uint64_t readBytes(char* dst, uint64_t count) override
    {
        const uint64_t size = mContainer.size();
        const uint64_t available = mReadPos < size ? size - mReadPos : 0;
        const uint64_t taken = count < available ? count : available;
        if (taken != 0)
            std::memcpy(dst, mContainer.data() + mReadPos, taken);
        mReadPos += taken;
        return taken;
    }

    uint64_t writeBytes(const char* src, uint64_t count) override
    {
        if (count == 0)
            return 0;
        if (mWritePos == mContainer.size()) {
            // Appending: no zero fill before the copy, and the container grows geometrically.
            if constexpr (requires { mContainer.append(src, count); })
                mContainer.append(src, count);
            else
                mContainer.insert(mContainer.end(), src, src + count);
        } else {
            if (mContainer.size() < mWritePos + count)
                mContainer.resize(mWritePos + count);
            std::memcpy(mContainer.data() + mWritePos, src, count);
        }
        mWritePos += count;
        return count;
    }

    // One byte at the write position, without the virtual call.
    void put(char c)
    {
        if (mWritePos == mContainer.size())
            mContainer.push_back(c);
        else
            mContainer[mWritePos] = c;
        ++mWritePos;
    }

    bool hasError() const override { return mError; }
    bool atEnd() const override { return mReadPos >= mContainer.size(); }
    bool seekg(int64_t offset, SeekStart origin) override { return seek(mReadPos, offset, origin); }
    bool seekp(int64_t offset, SeekStart origin) override { return seek(mWritePos, offset, origin); }
    uint64_t tellg() override { return mReadPos; }
    // The end of what was written, not the write position: a writer that seeks
    // back to patch a header still learns the full length.
    uint64_t tellp() override { return mContainer.size(); }

    Container& container() { return mContainer; }

private:
    bool seek(uint64_t& position, int64_t offset, SeekStart origin)
    {
        const int64_t size = static_cast<int64_t>(mContainer.size());
        int64_t target = 0;
        switch (origin) {
        case SeekFromBeginning:
            target = offset;
            break;
        case SeekFromCurrent:
            target = static_cast<int64_t>(position) + offset;
            break;
        case SeekFromEnd:
            target = size - offset;
            break;
        default:
            mError = true;
            return good();
        }
        // Positions are unsigned: one before the start lies beyond the end as well.
        if (target < 0 || target > size) {
            mError = true;
            target = size;
        }
        position = static_cast<uint64_t>(target);
        return good();
    }

    Container& mContainer;
    uint64_t mReadPos = 0;
    uint64_t mWritePos = 0;
    bool mError = false;
};

} // namespace ox
