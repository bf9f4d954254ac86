/*
 * Keeps a 16-bit material index per instance id in a two-channel byte texture and defers GPU work
 * until the controller hooks run. initialize must size the table first; after it the setters write
 * CPU memory and raise the changed flag. updateController lowers the flag, marks the scene dirty
 * and uploads the table, while beforeDraw lets the material manager upload its own texture.
 * Without OpenGL there is no manager and the table lives in CPU memory only, yet indices can still
 * be set and read back.
 */
#include "rendering/batching/oxMaterialStateTable.h"

#include "rendering/batching/oxGPUMaterialManager.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "scenegraph/nodes/oxScene.h"

#include "system/oxLog.h"

#include <climits>
#include <cstring>

namespace ox {

namespace {

// Without an engine the owner drives a pipeline with OpenGL itself (tests,
// benchmarks).
bool usesOpenGL(const oxEngineInterface* engine)
{
    return !engine || engine->needOpenGL();
}

oxGPUTextureBuffer::GPUBehavio tableBehaviour(const oxEngineInterface* engine)
{
    return usesOpenGL(engine) ? oxGPUTextureBuffer::GB_PIXEL_UNPACK : oxGPUTextureBuffer::GB_CPU_ONLY;
}

} // namespace

oxMaterialStateTable::oxMaterialStateTable(oxEngineInterface* engine, const std::string& name,
                                           oxGPUMaterialManager* manager)
    : mEngine(engine),
      mTable(oxGPUTextureBuffer::CC_TWO, oxGPUTextureBuffer::GT_UNORM8, oxGPUTextureBuffer::BA_FOUR,
             tableBehaviour(engine)),
      mName(name)
{
    // Set before the early return below, so it holds for tables without OpenGL too.
    mPriority = INT_MAX;
    mUsesOpenGL = usesOpenGL(engine);
    if (!mUsesOpenGL)
        return;
    // A manager passed in stays the caller's and has to outlive the calls to beforeDraw; one
    // created here is deleted by the destructor.
    mManager = manager;
    if (!mManager) {
        mManager = new oxGPUMaterialManager();
        mOwnsManager = true;
    }
}

oxMaterialStateTable::~oxMaterialStateTable()
{
    if (mOwnsManager)
        delete mManager;
    mTable.clearBuffer();
}

void oxMaterialStateTable::initialize(uint32_t largestId)
{
    mLargestId = largestId;
    // Ids are inclusive, hence the extra element: a largest id of 99 needs 100 entries.
    mTable.resizeBuffer(largestId + 1);
    oxLogObject(oxLogType::DEBUG, "memory", oxLog::msInstance, nullptr)
        << "oxMaterialStateTable use " << oxGPUTextureBuffer::ShortByteCount(mTable.getRealCPUBufferSizeByte())
        << "B of memory";
    // Besides zeroing the entries this raises the changed flag, so the next updateController
    // uploads the new table.
    clearMaterialStateTable();
}

void oxMaterialStateTable::writeIndex(uint32_t id, uint16_t index)
{
    // Two bytes an entry, written one by one so that the layout does not depend on the byte order
    // of the CPU. Index 300 is stored as 44 and 1. Callers check that the table exists and that id
    // is at most mLargestId.
    auto* entry = reinterpret_cast<unsigned char*>(mTable.editData()) + std::size_t(id) * 2;
    entry[0] = static_cast<unsigned char>(index & 0xFF);
    entry[1] = static_cast<unsigned char>(index >> 8);
}

void oxMaterialStateTable::setMaterialIndexForAll(uint16_t index)
{
    if (mTable.empty())
        return;
    for (uint32_t id = 0; id <= mLargestId; ++id)
        writeIndex(id, index);
    mChanged = true;
}

void oxMaterialStateTable::setMaterialIndex(uint32_t id, uint16_t index)
{
    if (mTable.empty())
        return;
    if (id <= mLargestId)
        writeIndex(id, index);
    mChanged = true;
}

void oxMaterialStateTable::setMaterialIndex(const std::vector<uint32_t>& ids, uint16_t index)
{
    if (mTable.empty())
        return;
    for (uint32_t id : ids)
        if (id <= mLargestId)
            writeIndex(id, index);
    mChanged = true;
}

bool oxMaterialStateTable::getMaterialIndex(uint32_t id, uint16_t& index) const
{
    if (mTable.empty() || id > mLargestId)
        return false;
    const auto* entry = reinterpret_cast<const unsigned char*>(mTable.getData()) + std::size_t(id) * 2;
    // Reverses writeIndex: 44 | (1 << 8) is 300. When the method returns false, index is left
    // untouched.
    index = uint16_t(entry[0] | (entry[1] << 8));
    return true;
}

void oxMaterialStateTable::clearMaterialStateTable()
{
    if (!mTable.empty())
        std::memset(mTable.editData(), 0, std::size_t(mTable.getRealCPUBufferSizeByte()));
    mChanged = true;
}

void oxMaterialStateTable::updateController(oxGenericRenderingContext*)
{
    if (!mChanged)
        return;
    // Lowered before the scene is notified, so a change made during that call raises the flag
    // again and is not lost.
    mChanged = false;
    if (mEngine && mEngine->getScene())
        mEngine->getScene()->setDirty(0x1, true, true);
    // Does nothing for a table without a texture, though the scene has still been marked dirty
    // above.
    mTable.uploadBufferToGPU();
}

void oxMaterialStateTable::beforeDraw(oxGenericRenderingContext* context)
{
    // The manager tracks its own changes, so this runs whether or not the index table changed.
    if (mManager)
        mManager->update(context);
}

} // namespace ox
