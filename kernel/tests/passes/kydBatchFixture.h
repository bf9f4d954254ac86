/*
 * Lets a test run the batch pass on geometries it describes in a few numbers. add() and
 * addGeometry() put each geometry into an owning list and into the visible list, whose address the
 * constructor gives to the pass as its input. After the test has run the pass, batches() and
 * batch() read the results. Geometries may be added up to the moment the pass runs.
 */
#pragma once

// A batch builder over a visible set the test fills: geometries with chosen
// shader-variant keys, render states and materials, without a GPU.

#include "../application/kydTestApplication.h"

#include "kernel/materials/kydMaterialManager.h"
#include "kernel/passes/BatchRenderContext.h"
#include "kernel/passes/oxGLBuildBatchesPass.h"
#include "kernel/renderer/RendererMetaData.h"

#include "rendering/batching/oxBatchContexts.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/engine/oxGenericPassPipelineCompileContext.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/states/oxMaterialState.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kyd::test {

// A geometry whose variant key and residency the test sets, as the
// renderer's description update and the streaming would.
class KeyedGeometry : public ox::oxGeometry {
public:
    KeyedGeometry(uint32_t key, bool resident) : ox::oxGeometry(nullptr, nullptr, false, -2)
    {
        // Written straight into the inherited fields, so no renderer has to work them out first.
        mHashId = key;
        mRenderableSecond = resident;
    }
    // The shader manager names item variants after it.
    void setVariant(const std::string& defines, const std::string& name) { setCustomTexts(defines, name); }
};

// Single bits that can be combined, such as Ghosted | Selected = 3. NoMetadata overrides the
// others, as they are stored in the metadata.
enum RenderFlags : uint8_t { Plain = 0, Ghosted = 1, Selected = 2, XRay = 4, NoMetadata = 8 };

struct BatchFixture {
    TestApplication application;
    std::unique_ptr<kydMaterialManager> materials;
    std::vector<ox::oxPointer<ox::oxRenderableSpatial>> owned;
    std::vector<ox::oxRenderableSpatial*> visible;
    std::unique_ptr<oxGLBuildBatchesPass> pass;
    ox::oxGenericPassPipelineCompileContext compile;

    explicit BatchFixture(bool noGpuTable = true)
    {
        application.renderer();
        materials = std::make_unique<kydMaterialManager>(&application, noGpuTable);
        application.materials = materials.get();
        pass = std::make_unique<oxGLBuildBatchesPass>(&application);
        // The pass gets the address of the vector, not a copy, so visible must stay in place while
        // the pass lives.
        compile.mOutputVariables["VisibleSet"] = {"oxVisibleSet*", &visible};
        pass->inOutVariableResolution(&compile);
    }
    ~BatchFixture()
    {
        // The pass goes first, while the application and the materials still exist. The
        // application's pointer is cleared before the members, and with them the materials, are
        // destroyed.
        pass.reset();
        application.materials = nullptr;
    }

    // materialId < 0: no material state.
    KeyedGeometry* add(uint32_t key, uint8_t flags, int32_t materialId, bool resident = true)
    {
        auto* geometry = new KeyedGeometry(key, resident);
        addGeometry(geometry, flags, materialId);
        return geometry;
    }

    // Takes a new, unreferenced geometry.
    ox::oxGeometry* addGeometry(ox::oxGeometry* geometry, uint8_t flags, int32_t materialId)
    {
        // The owning entry takes the first reference; visible holds plain pointers that are valid
        // only as long as owned keeps theirs.
        owned.emplace_back(geometry);
        visible.push_back(geometry);
        if (!(flags & NoMetadata)) {
            auto* md = new RendererMetaData;
            md->setGhosted(flags & Ghosted);
            md->setSelected(flags & Selected);
            md->setXRay(flags & XRay);
            geometry->setMetadata(md);
        }
        if (materialId >= 0) {
            ox::oxPointer<ox::oxMaterialState> material = new ox::oxMaterialState;
            material->setMaterialId(uint32_t(materialId));
            geometry->setMaterialState(material.get(), false);
        }
        return geometry;
    }

    const ox::oxBatchContexts& batches(int list) const { return pass->getBatches(list); }
    BatchRenderContext& batch(int list, std::size_t index) const
    {
        // The cast relies on the pass filling its lists with BatchRenderContext objects. Check
        // mUsed before asking for an index.
        return *static_cast<BatchRenderContext*>(batches(list).mBatches.at(index));
    }
};

} // namespace kyd::test
