#pragma once

#include "rendering/batching/oxGPUTextureBuffer.h"
#include "rendering/oxRenderingApi.h"

#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ox {

class oxEngineInterface;
class oxGPUMaterialManager;

// The material index of every instance (16 bits, low byte in R, high byte in
// G of a GL_RG8 texture), kept as an engine controller that runs after all
// others and uploads the table, and the material table's texture, once per
// frame after a change. Instance ids run from 0 to the largest id given to
// initialize; before it the setters do nothing.
class OX_RENDERING_API oxMaterialStateTable : public oxGenericControllerInterface {
public:
    // With an engine that draws with OpenGL, or without an engine (a pipeline
    // its owner drives itself), the table has a texture and a material
    // manager (the one given, not owned, or an own one); with an engine that
    // does not draw with OpenGL, neither. Needs the GL context current when
    // it has a texture.
    oxMaterialStateTable(oxEngineInterface* engine, const std::string& name, oxGPUMaterialManager* manager);
    ~oxMaterialStateTable() override;
    oxMaterialStateTable(const oxMaterialStateTable&) = delete;
    oxMaterialStateTable& operator=(const oxMaterialStateTable&) = delete;

    // Sizes the table for ids 0 to largestId, all at material 0, and logs its
    // memory ("memory", DEBUG).
    void initialize(uint32_t largestId);
    void setMaterialIndexForAll(uint16_t index);
    // Ids above the largest are skipped; the table counts as changed anyway.
    void setMaterialIndex(uint32_t id, uint16_t index);
    void setMaterialIndex(const std::vector<uint32_t>& ids, uint16_t index);
    [[nodiscard]] bool getMaterialIndex(uint32_t id, uint16_t& index) const;
    void clearMaterialStateTable();

    uint32_t getMaxMaterialId() const { return mLargestId; }
    oxGPUMaterialManager* getMaterialManager() const { return mManager; }
    const oxGPUTextureBuffer& getGPUBuffer() const { return mTable; }
    uint32_t getWidth() const { return mTable.getGPUTexWidth(); }
    uint32_t getHeight() const { return mTable.getGPUTexHeight(); }
    const std::string& getName() const { return mName; }
    bool hasChanged() const { return mChanged; }

    void updateController(oxGenericRenderingContext* context) override;
    void beforeDraw(oxGenericRenderingContext* context) override;
    void clearController() override {}

private:
    void writeIndex(uint32_t id, uint16_t index);

    uint32_t mLargestId = 0;
    oxEngineInterface* mEngine;
    oxGPUTextureBuffer mTable;
    oxGPUMaterialManager* mManager = nullptr;
    std::string mName;
    bool mChanged = false;
    bool mOwnsManager = false;
    bool mUsesOpenGL = false;
};

} // namespace ox
