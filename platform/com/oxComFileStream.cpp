/*
 * Turns a file path into a reference-counted stream over a descriptor. CreateStreamOnFile opens
 * and checks the file, then hands the descriptor to a FileStream, which owns it from there and
 * closes it when the last reference goes. Reads and seeks move the descriptor's one file position,
 * so their order matters.
 */
#include "platform/com/oxCom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace ox {

namespace {

class FileStream final : public IStream {
public:
    explicit FileStream(int descriptor) : mDescriptor(descriptor) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IStream) {
            *object = static_cast<IStream*>(this);
            // The pointer handed out is a reference of its own, which the caller must release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++mReferences; }
    uint32_t Release() override
    {
        // Kept in a local, since the object may be gone by the time the count is returned.
        const uint32_t left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override
    {
        if (read)
            *read = 0;
        if (!buffer && size > 0)
            return STG_E_INVALIDFUNCTION;
        uint32_t done = 0;
        // One call may give fewer bytes than asked, so the loop runs until the request is met or
        // the file ends. With 4 bytes left, a request for 8 gets 4, then 0, and answers S_FALSE
        // with a count of 4.
        while (done < size) {
            const ssize_t got = ::read(mDescriptor, static_cast<char*>(buffer) + done, size - done);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return STG_E_READFAULT;
            }
            if (got == 0)
                break;
            done += uint32_t(got);
        }
        if (read)
            *read = done;
        return done == size ? S_OK : S_FALSE;
    }

    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override
    {
        int whence = SEEK_SET;
        if (origin == STREAM_SEEK_CUR)
            whence = SEEK_CUR;
        else if (origin == STREAM_SEEK_END)
            whence = SEEK_END;
        else if (origin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        const off_t position = ::lseek(mDescriptor, off_t(move), whence);
        // A position before the start of the file fails and leaves the old one in place.
        if (position < 0)
            return STG_E_INVALIDFUNCTION;
        if (newPosition)
            *newPosition = uint64_t(position);
        return S_OK;
    }

private:
    ~FileStream() override { ::close(mDescriptor); }

    int mDescriptor;
    // Starts at 1 for the reference that CreateStreamOnFile gives its caller.
    std::atomic<uint32_t> mReferences{1};
};

} // namespace

HRESULT CreateStreamOnFile(const char* path, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    if (!path)
        return E_INVALIDARG;
    // A FIFO or a device named like a document would hold the opening
    // call (and the file manager waiting on it) for ever: opened without
    // waiting, only a regular file is kept.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return HRESULT_FROM_ERRNO(errno);
    // The type is read from the open descriptor, not the path, so it is that of the very file to
    // be read. A regular file then goes back to blocking mode.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        return HRESULT_FROM_ERRNO(EINVAL);
    }
    auto* made = new (std::nothrow) FileStream(descriptor);
    if (!made) {
        ::close(descriptor);
        return E_OUTOFMEMORY;
    }
    *stream = made;
    return S_OK;
}

} // namespace ox
