/*
 * Appends the content of unloaded meshes to one long byte stream, cut into 1 MiB blocks, and
 * copies it back when a mesh is loaded again. The importing thread fills blocks and queues the
 * full ones, the writer thread turns queued blocks into files, and eviction then frees blocks
 * whose file is current. One mutex guards the blocks, the queue and the resident list, and one
 * condition carries the wake-ups both ways. The write and read positions are not locked, so
 * unloading, loading and Reset belong to a single thread.
 */
#include "drivers/fbx/store/oxFbxPeripheral.h"

#include "drivers/fbx/store/oxFBXThreadSaver.h"
#include "drivers/fbx/store/oxFbxMesh.h"
#include "drivers/fbx/store/oxFbxStream.h"
#include "platform/fbxsdk/FbxMesh.h"
#include "system/oxDirUtils.h"
#include "system/oxLog.h"
#include "system/oxSystemUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ox {

namespace {

// A fresh folder of this user only (0700), never one that was there.
std::string makeStoreFolder(const std::string& configured)
{
    // An empty result means that no folder could be made, which isReady reports later. For
    // "/data/tmp//" and process 4711 the trailing slashes go and the pattern becomes
    // "/data/tmp/oxFBX4711_XXXXXX"; a lone "/" is kept.
    std::string parent = configured.empty() ? oxDirUtils::GetTempFolderUtf8() : configured;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    if (!oxDirUtils::DirExistsUtf8(parent) && !oxDirUtils::MkpathUtf8(parent))
        return {};
    std::string pattern = parent + "/oxFBX" + std::to_string(oxSystemUtils::GetCurrentProcessID()) + "_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        return {};
    return buffer.data();
}

} // namespace

// Joins the thread but does not end it: mRunning must already be false, or this waits without end.
oxFBXThreadSaver::~oxFBXThreadSaver()
{
    waitThread(kInfinite);
}

void oxFBXThreadSaver::run()
{
    mPeripheral->writerLoop();
}

size_t oxFbxStream::Write(const void* data, fbx::FbxUInt64 size)
{
    return mPeripheral.write(data, size);
}

size_t oxFbxStream::Read(void* data, fbx::FbxUInt64 size) const
{
    return mPeripheral.read(data, size);
}

oxFbxPeripheral::oxFbxPeripheral(const std::string& folder) : mFolder(makeStoreFolder(folder))
{
    if (mFolder.empty())
        oxLogObject(oxLogType::WARNING, "fbx", oxLog::msInstance, nullptr) << "no out-of-core folder could be made in \"" << folder << "\"";
    mWriter = std::make_unique<oxFBXThreadSaver>(this);
    mWriter->startThread(nullptr);
}

oxFbxPeripheral::~oxFbxPeripheral()
{
    // With the writer ended first, Reset can drop the blocks without the idle handshake. The
    // thread object goes last because Reset still looks at it.
    stopWriter();
    Reset();
    mWriter.reset();
}

void oxFbxPeripheral::stopWriter()
{
    {
        oxMutexLocker lock(mMutex);
        mRunning = false;
        mCondition.wakeAll();
    }
    // Waits outside the lock, since the writer needs the mutex to see mRunning and leave its loop.
    // A file already begun is finished, but blocks still queued are not written any more.
    if (mWriter)
        mWriter->waitThread(oxThread::kInfinite);
}

bool oxFbxPeripheral::hasFailed() const
{
    oxMutexLocker lock(mMutex);
    return mFailed;
}

std::string oxFbxPeripheral::blockPath(uint64_t index) const
{
    return mFolder + "/file_" + std::to_string(index) + ".dat";
}

bool oxFbxPeripheral::isBlockResident(size_t index) const
{
    oxMutexLocker lock(mMutex);
    return index < mBlocks.size() && mBlocks[index].bytes != nullptr;
}

bool oxFbxPeripheral::isBlockOnDisk(size_t index) const
{
    oxMutexLocker lock(mMutex);
    return index < mBlocks.size() && mBlocks[index].onDisk;
}

void oxFbxPeripheral::waitForWriter()
{
    oxMutexLocker lock(mMutex);
    for (;;) {
        // A block leaves mQueue before its file is written, so an empty queue alone does not mean
        // an idle writer; inFlight covers that gap.
        const bool busy = !mQueue.empty() ||
                          std::any_of(mBlocks.begin(), mBlocks.end(), [](const Block& b) { return b.inFlight; });
        if (!busy || !mRunning)
            return;
        mCondition.wait(&mMutex, 10);
    }
}

void oxFbxPeripheral::queueBlock(uint64_t index)
{
    oxMutexLocker lock(mMutex);
    if (index >= mBlocks.size())
        return;
    Block& block = mBlocks[size_t(index)];
    // A block in flight may be queued again. If its file turns out to be current, the writer skips
    // the second entry.
    if (block.onDisk || block.queued || !block.bytes)
        return;
    block.queued = true;
    mQueue.push_back(index);
    mCondition.wakeAll();
}

bool oxFbxPeripheral::writeBlockFile(uint64_t index, const char* bytes, bool replace)
{
    const std::string path = blockPath(index);
    // Only a file this store made is replaced, and never through a link:
    // the old one goes and a new one is created exclusively.
    if (replace)
        ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Writes the whole block even when it is partly filled, so that files have the one size
    // loadBlock insists on. The loop is needed because ::write may take fewer bytes than asked.
    uint64_t left = kBlockSize;
    while (left > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(left));
        if (written <= 0) {
            ::close(fd);
            return false;
        }
        bytes += written;
        left -= uint64_t(written);
    }
    return ::close(fd) == 0;
}

void oxFbxPeripheral::writerLoop()
{
    std::unique_ptr<char[]> copy(new char[kBlockSize]);
    oxMutexLocker lock(mMutex);
    while (mRunning) {
        if (mQueue.empty()) {
            // An empty queue at this point proves that no file is being written, which is what
            // Reset waits for before it clears the blocks.
            if (mIdleRequest) {
                mIdleRequest = false;
                mCondition.wakeAll();
            }
            mCondition.wait(&mMutex, oxWaitCondition::kInfinite);
            continue;
        }
        const uint64_t index = mQueue.front();
        mQueue.pop_front();
        Block& block = mBlocks[size_t(index)];
        block.queued = false;
        if (!block.bytes || block.onDisk)
            continue;
        // The bytes are copied under the lock: the import thread may add to
        // a partly filled block while its file is being written.
        std::memcpy(copy.get(), block.bytes.get(), kBlockSize);
        // Example: copied at version 7, while a write raises the block to 8. The finished file is
        // then out of date, so onDisk stays false and the block is queued again.
        const uint64_t version = block.version;
        const bool replace = block.fileMade;
        block.inFlight = true;
        // The file is written unlocked so that the import thread can go on filling blocks. mBlocks
        // may grow and move its elements meanwhile, so the block is looked up again by index
        // afterwards instead of through the old reference.
        mMutex.unlock();
        const bool written = !mFolder.empty() && writeBlockFile(index, copy.get(), replace);
        mMutex.lock();
        Block& done = mBlocks[size_t(index)];
        done.inFlight = false;
        done.fileMade = done.fileMade || written;
        if (!written) {
            done.writeFailed = true;
            oxLogObject(oxLogType::WARNING, "fbx", oxLog::msInstance, nullptr) << "out-of-core block " << index << " could not be written";
        } else if (done.version == version) {
            done.onDisk = true;
        } else if (!done.queued) {
            // Bytes arrived while the file was written: write it again.
            done.queued = true;
            mQueue.push_back(index);
        }
        mCondition.wakeAll();
    }
}

// Makes room for one more block: with 99 resident it returns at once, with 100 it frees the first
// one whose file is current. The search starts with the block unused for longest, since loadBlock
// moves a block it finds in memory to the back of mResident.
bool oxFbxPeripheral::evictBlock()
{
    oxMutexLocker lock(mMutex);
    for (;;) {
        if (mResident.size() < kResidentLimit)
            return true;
        for (auto it = mResident.begin(); it != mResident.end(); ++it) {
            Block& block = mBlocks[size_t(*it)];
            if (block.onDisk) {
                block.bytes.reset();
                mResident.erase(it);
                return true;
            }
        }
        // Waiting helps only while some resident block is on its way to disk.
        const bool pending = std::any_of(mResident.begin(), mResident.end(), [&](uint64_t index) {
            const Block& block = mBlocks[size_t(index)];
            return block.queued || block.inFlight;
        });
        if (!pending || !mRunning) {
            mFailed = true;
            return false;
        }
        mCondition.wait(&mMutex, 10);
    }
}

bool oxFbxPeripheral::newBlock()
{
    if (!evictBlock())
        return false;
    oxMutexLocker lock(mMutex);
    Block block;
    // The zeros matter: the whole block goes to its file, so the unused tail of a partly filled
    // one has defined content.
    block.bytes.reset(new char[kBlockSize]());
    mBlocks.push_back(std::move(block));
    mResident.push_back(mBlocks.size() - 1);
    return true;
}

// A first write of 2.5 MiB puts 1 MiB into block 0, 1 MiB into block 1 and 524288 bytes into block
// 2. Blocks 0 and 1 are queued when the next byte needs room, while block 2 stays open. When no
// new block can be had, the count returned is smaller than size.
size_t oxFbxPeripheral::write(const void* data, uint64_t size)
{
    const char* bytes = static_cast<const char*>(data);
    uint64_t copied = 0;
    while (copied < size) {
        if (!mHasWriteBlock) {
            if (!newBlock())
                break;
            mWriteIndex = mBlocks.size() - 1;
            mWriteFill = 0;
            mHasWriteBlock = true;
        } else if (mWriteFill == kBlockSize) {
            queueBlock(mWriteIndex);
            if (!newBlock())
                break;
            mWriteIndex = mBlocks.size() - 1;
            mWriteFill = 0;
        }
        const uint64_t take = std::min(kBlockSize - mWriteFill, size - copied);
        {
            oxMutexLocker lock(mMutex);
            Block& block = mBlocks[size_t(mWriteIndex)];
            std::memcpy(block.bytes.get() + mWriteFill, bytes + copied, size_t(take));
            ++block.version;
            // Its file is older than its bytes now: the block stays in memory
            // until it has been written again.
            block.onDisk = false;
        }
        mWriteFill += take;
        mBytesWritten += take;
        copied += take;
    }
    return size_t(copied);
}

bool oxFbxPeripheral::loadBlock(uint64_t index)
{
    {
        oxMutexLocker lock(mMutex);
        if (index >= mBlocks.size())
            return false;
        if (mBlocks[size_t(index)].bytes) {
            mResident.remove(index);
            mResident.push_back(index);
            return true;
        }
    }
    if (!evictBlock())
        return false;
    std::unique_ptr<char[]> bytes(new char[kBlockSize]);
    const int fd = ::open(blockPath(index).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    uint64_t got = 0;
    if (fd >= 0) {
        while (got < kBlockSize) {
            const ssize_t n = ::read(fd, bytes.get() + got, size_t(kBlockSize - got));
            if (n <= 0)
                break;
            got += uint64_t(n);
        }
        ::close(fd);
    }
    oxMutexLocker lock(mMutex);
    if (got != kBlockSize) {
        // A missing or short file gives no bytes at all: nothing is read from it.
        mFailed = true;
        oxLogObject(oxLogType::WARNING, "fbx", oxLog::msInstance, nullptr) << "out-of-core block " << index << " could not be read back";
        return false;
    }
    mBlocks[size_t(index)].bytes = std::move(bytes);
    mResident.push_back(index);
    return true;
}

bool oxFbxPeripheral::beginRead(uint64_t start, uint64_t length)
{
    // The open block is sent too: left out, it would not become current on disk, and evictBlock
    // could not free it while reading goes on.
    if (mHasWriteBlock)
        queueBlock(mWriteIndex);
    mReadRemaining = length;
    // The mask gives the remainder because kBlockSize is a power of two: start 1500000 lies in
    // block 1 at offset 451424.
    mReadOffset = start & (kBlockSize - 1);
    mReadIndex = start / kBlockSize;
    if (mReadIndex >= mBlocks.size())
        return false;
    return loadBlock(mReadIndex);
}

size_t oxFbxPeripheral::read(void* data, uint64_t size)
{
    char* out = static_cast<char*>(data);
    size = std::min(size, mReadRemaining);
    uint64_t copied = 0;
    while (copied < size) {
        // Moves on only when more bytes are wanted, so a range that ends exactly at a block's end
        // does not load the block behind it.
        if (mReadOffset == kBlockSize) {
            ++mReadIndex;
            mReadOffset = 0;
            if (mReadIndex >= mBlocks.size() || !loadBlock(mReadIndex))
                break;
        }
        const uint64_t take = std::min(kBlockSize - mReadOffset, size - copied);
        const char* bytes = nullptr;
        {
            oxMutexLocker lock(mMutex);
            bytes = mBlocks[size_t(mReadIndex)].bytes.get();
        }
        if (!bytes)
            break;
        std::memcpy(out + copied, bytes + mReadOffset, size_t(take));
        mReadOffset += take;
        mReadRemaining -= take;
        copied += take;
    }
    return size_t(copied);
}

bool oxFbxPeripheral::CanUnloadContentOf(fbx::FbxObject* object)
{
    return object && isReady() && object->GetClassId().Is(fbx::FbxMesh::ClassId);
}

bool oxFbxPeripheral::CanLoadContentOf(fbx::FbxObject* object)
{
    return mUnloaded.count(object) != 0;
}

bool oxFbxPeripheral::UnloadContentOf(fbx::FbxObject* object)
{
    if (!CanUnloadContentOf(object))
        return false;
    if (mUnloaded.count(object))
        return true;
    // A range is start and length in the stream: after a first mesh of 300 bytes, the next one
    // starts at 300. Bytes of a failed write stay in the stream, with no range pointing to them.
    const uint64_t start = mBytesWritten;
    auto& range = mUnloaded[object];
    range = {start, 0};
    oxFbxStream stream(*this);
    const bool written = object->ContentWriteTo(stream);
    range.second = mBytesWritten - start;
    if (!written) {
        mUnloaded.erase(object);
        return false;
    }
    return true;
}

bool oxFbxPeripheral::LoadContentOf(fbx::FbxObject* object)
{
    const auto found = mUnloaded.find(object);
    if (found == mUnloaded.end())
        return false;
    if (!beginRead(found->second.first, found->second.second))
        return false;
    oxFbxStream stream(*this);
    // The qualified call goes straight to the SDK's reader, past the override in oxFbxMesh.
    if (object->GetClassId().Is(fbx::FbxMesh::ClassId))
        return static_cast<fbx::FbxMesh*>(object)->fbx::FbxMesh::ContentReadFrom(stream);
    return object->ContentReadFrom(stream);
}

void oxFbxPeripheral::Reset()
{
    oxMutexLocker lock(mMutex);
    // With the queue emptied, the writer has at most the block in hand to finish, and that one
    // must stay in mBlocks until it is done.
    for (uint64_t index : mQueue)
        mBlocks[size_t(index)].queued = false;
    mQueue.clear();
    if (mWriter && mWriter->isRunning()) {
        mIdleRequest = true;
        mCondition.wakeAll();
        while (mIdleRequest && mRunning)
            mCondition.wait(&mMutex, 10);
        mIdleRequest = false;
    }
    // Only the files this store made go, then its own folder.
    if (!mFolder.empty()) {
        for (size_t index = 0; index < mBlocks.size(); ++index)
            if (mBlocks[index].fileMade)
                ::unlink(blockPath(index).c_str());
        ::rmdir(mFolder.c_str());
    }
    mUnloaded.clear();
    mBlocks.clear();
    mResident.clear();
    mBytesWritten = mWriteIndex = mWriteFill = 0;
    mHasWriteBlock = false;
    mReadRemaining = mReadOffset = mReadIndex = 0;
}

bool oxFbxMesh::ContentReadFrom(const fbx::FbxStream& stream)
{
    return fbx::FbxMesh::ContentReadFrom(stream);
}

} // namespace ox
