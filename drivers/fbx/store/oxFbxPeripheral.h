#pragma once

#include "drivers/fbx/oxFBXApi.h"
#include "platform/fbxsdk/FbxStream.h"
#include "system/oxMutex.h"
#include "system/oxWaitCondition.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxFBXThreadSaver;

// Keeps the content of unloaded meshes in a stream of fixed-size blocks:
// full blocks go to files of a private folder on a writer thread, at most
// a bounded number of blocks stay in memory, and released blocks are read
// back from their files on demand. A block is released only while its file
// holds its current bytes. When a block can neither reach its file nor be
// read back the store reports a failure instead of waiting or reading
// missing bytes (hasFailed).
class OX_FBX_API oxFbxPeripheral : public fbx::FbxPeripheral {
public:
    static constexpr uint64_t kBlockSize = uint64_t(1) << 20;
    static constexpr size_t kResidentLimit = 100;

    // The block files live in a new folder made inside folder (UTF-8), or
    // inside the temporary folder when it is empty.
    explicit oxFbxPeripheral(const std::string& folder);
    ~oxFbxPeripheral() override;
    oxFbxPeripheral(const oxFbxPeripheral&) = delete;
    oxFbxPeripheral& operator=(const oxFbxPeripheral&) = delete;

    // False when the folder could not be made: nothing can be unloaded then.
    bool isReady() const { return !mFolder.empty(); }
    const std::string& getFolder() const { return mFolder; }
    bool hasFailed() const;

    // Empties the store and removes what it wrote: the block files and the folder.
    void Reset() override;
    bool UnloadContentOf(fbx::FbxObject* object) override;
    bool LoadContentOf(fbx::FbxObject* object) override;
    bool CanUnloadContentOf(fbx::FbxObject* object) override;
    bool CanLoadContentOf(fbx::FbxObject* object) override;
    void InitializeConnectionsOf(fbx::FbxObject*) override {}
    void UninitializeConnectionsOf(fbx::FbxObject*) override {}

    // The byte stream of oxFbxStream: writes append, reads follow the range
    // set by LoadContentOf. Both answer the count moved.
    size_t write(const void* data, uint64_t size);
    size_t read(void* data, uint64_t size);
    // Sends a block to the writer unless its file is current.
    void queueBlock(uint64_t index);
    // Sets the read range directly (what LoadContentOf does for an object).
    bool beginRead(uint64_t start, uint64_t length);

    uint64_t getBytesWritten() const { return mBytesWritten; }
    size_t getBlockCount() const { return mBlocks.size(); }
    bool isBlockResident(size_t index) const;
    bool isBlockOnDisk(size_t index) const;
    // Waits until the writer has nothing queued or in hand.
    void waitForWriter();
    std::string blockPath(uint64_t index) const;

private:
    friend class oxFBXThreadSaver;
    struct Block {
        std::unique_ptr<char[]> bytes;
        uint64_t version = 0;
        bool onDisk = false;
        bool queued = false;
        bool inFlight = false;
        bool fileMade = false;
        bool writeFailed = false;
    };

    void writerLoop();
    bool newBlock();
    bool evictBlock();
    bool loadBlock(uint64_t index);
    bool writeBlockFile(uint64_t index, const char* bytes, bool replace);
    void stopWriter();

    std::map<const fbx::FbxObject*, std::pair<uint64_t, uint64_t>> mUnloaded;
    std::list<uint64_t> mResident;
    std::deque<uint64_t> mQueue;
    std::vector<Block> mBlocks;
    std::string mFolder;
    mutable oxMutex mMutex;
    oxWaitCondition mCondition;
    std::unique_ptr<oxFBXThreadSaver> mWriter;
    uint64_t mBytesWritten = 0;
    uint64_t mWriteIndex = 0;
    uint64_t mWriteFill = 0;
    bool mHasWriteBlock = false;
    uint64_t mReadRemaining = 0;
    uint64_t mReadOffset = 0;
    uint64_t mReadIndex = 0;
    bool mRunning = true;
    bool mIdleRequest = false;
    bool mFailed = false;
};

} // namespace ox
