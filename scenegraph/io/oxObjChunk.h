#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include <fcntl.h>
#include <unistd.h>

namespace ox {

// One page of an oxObjChunkVector: a fixed number of elements, in memory or
// in its page file. The file is opened without following links and created
// private to the user; the folder it lives in is private to one load.
template <class T>
class oxObjChunk {
public:
    // Without a file name the page can only be named before its first write.
    explicit oxObjChunk(uint64_t capacity, std::string fileName = std::string())
        : mCapacity(capacity), mFileName(std::move(fileName))
    {}
    ~oxObjChunk()
    {
        if (mOnDisk)
            ::unlink(mFileName.c_str());
    }
    oxObjChunk(const oxObjChunk&) = delete;
    oxObjChunk& operator=(const oxObjChunk&) = delete;

    uint64_t capacity() const { return mCapacity; }
    uint64_t used() const { return mUsed; }
    void setUsed(uint64_t used) { mUsed = used; }
    const std::string& fileName() const { return mFileName; }
    // Names the page file; a page already written keeps its name.
    void setFileName(std::string fileName)
    {
        if (!mOnDisk)
            mFileName = std::move(fileName);
    }
    bool hasData() const { return mData != nullptr; }
    T* data() { return mData.get(); }
    // Changed since it was last written (or never written).
    bool isDirty() const { return mDirty; }
    void markDirty() { mDirty = true; }
    bool isOnDisk() const { return mOnDisk; }

    // The block is left uninitialised: every slot is written before it is read.
    [[nodiscard]] bool allocate()
    {
        mData.reset(static_cast<T*>(::operator new[](size_t(mCapacity) * sizeof(T), std::nothrow)));
        return mData != nullptr;
    }

    // Writes the used elements; a page without data is already in its file.
    [[nodiscard]] bool writeFile()
    {
        if (!mData)
            return mOnDisk;
        if (mFileName.empty())
            return false;
        const int fd = ::open(mFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool ok = transfer(fd, true);
        const bool closed = ::close(fd) == 0;
        if (ok && closed) {
            mOnDisk = true;
            mDirty = false;
        }
        return ok && closed;
    }

    // Brings the data back; a short file leaves the page without data.
    [[nodiscard]] bool readFile()
    {
        if (mData)
            return true;
        if (!mOnDisk)
            return false;
        const int fd = ::open(mFileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool ok = allocate() && transfer(fd, false);
        ::close(fd);
        if (!ok)
            mData.reset();
        else
            mDirty = false;
        return ok;
    }

    // Gives up the memory; the caller has written what changed.
    void dropData() { mData.reset(); }

    // Place in the owning store's list of resident pages.
    typename std::list<oxObjChunk*>::iterator mListEntry{};
    bool mInList = false;
    // Its index in the owning store.
    uint64_t mPage = 0;

private:
    bool transfer(int fd, bool write)
    {
        char* bytes = reinterpret_cast<char*>(mData.get());
        size_t left = size_t(mUsed) * sizeof(T);
        while (left > 0) {
            const ssize_t done = write ? ::write(fd, bytes, left) : ::read(fd, bytes, left);
            if (done <= 0)
                return false;
            bytes += done;
            left -= size_t(done);
        }
        return true;
    }

    uint64_t mCapacity;
    uint64_t mUsed = 0;
    struct FreeBlock {
        void operator()(T* block) const { ::operator delete[](block); }
    };
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>, "pages hold plain bytes");

    std::unique_ptr<T, FreeBlock> mData;
    std::string mFileName;
    bool mDirty = true;
    bool mOnDisk = false;
};

} // namespace ox
