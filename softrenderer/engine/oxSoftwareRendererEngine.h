#pragma once

#include "softrenderer/oxSoftwareRendererApi.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sr {
class srColorBuffer;
class srGhostGeometrySelector;
class srSceneHierarchy;
class srStandardSceneHierarchyUpdater;
} // namespace sr

namespace ox {

class oxLODPolicy;
class oxObject;
class oxSoftwareRenderingContext;

// The engine that draws without a graphics device: a pipeline of software
// passes over one rendering context. While nothing changes, each update adds
// one jittered sub-frame to the average shown, up to the context's frame
// count, and then draws nothing until a change, which starts again from the
// pixel centres. The selection highlight's pulse shades the highlighted
// items' own pixels of the kept average after toning: a frame asked for by
// the pulse alone draws no sub-frame. GUI thread (or the one thread that
// drives it) only.
class OX_SOFTWARERENDERER_API oxSoftwareRendererEngine : public oxEngineInterface {
public:
    oxSoftwareRendererEngine();
    ~oxSoftwareRendererEngine() override;
    oxSoftwareRendererEngine(const oxSoftwareRendererEngine&) = delete;
    oxSoftwareRendererEngine& operator=(const oxSoftwareRendererEngine&) = delete;

    // Held to 1 ... max(64, hardware threads): every pass starts that many
    // threads, so a settings value cannot ask for thousands.
    void setCoreNumber(uint32_t n) override;
    bool needOpenGL() const override { return false; }
    void setScene(oxScene* scene) override;
    bool isReady() const override;
    [[nodiscard]] bool loadCoreSettings(const std::string&) override { return false; }
    void initializeEngine() override {}
    // Straight RGBA bytes, rows bottom up. A wrong image is released through
    // its reference count (so one another holder keeps stays alive) and a
    // new one stored in its place.
    [[nodiscard]] bool screenShot(oxImage*& image) override;
    using oxEngineInterface::screenShot;
    void privateRestorePreviousFrame() override;

    // Adds (without activating) the configuration "standard": scene update,
    // buffers, [ghost: swap, rasterisation, lighting, swap], rasterisation,
    // lighting, [contouring with 0x1], [ghost blending with 0x2], lines,
    // reordering, accumulation. 0x1 also gives the draw buffer its contour
    // plane; 0x2 a ghost draw buffer and hierarchy when there are none.
    void initializeDefaultPipeline(unsigned flags);

    // Takes ownership; the context's own pointer is the caller's to set.
    void setGhostSceneHierarchy(sr::srSceneHierarchy* hierarchy);
    sr::srSceneHierarchy* getGhostSceneHierarchy() const;
    sr::srSceneHierarchy* getSceneHierarchy() const;
    // Not owned; given to the engine's own updater.
    void setGhostGeometrySelector(sr::srGhostGeometrySelector* selector);
    void setLODPolicy(oxLODPolicy* policy);
    sr::srStandardSceneHierarchyUpdater& editHierarchyUpdater();
    void forceUpdateCutPlanes();
    void forceRefresh();
    // Starts the average again.
    void requestRedraw() override;
    // The share of their toned colour the pixels of the highlighted ids (the
    // hierarchy updater's) keep in the frames to come, read at each frame:
    // 1 shows them as drawn. Empty: always 1.
    void setHighlightShadeSource(std::function<float()> source);
    // Frames asked for by the highlight alone and made from the kept average.
    uint64_t getHighlightOnlyFrames() const;

    oxSoftwareRenderingContext* getSoftwareContext() const;
    // 0xFFFFFFFF outside the draw buffer or without one, its object-id plane
    // or a hierarchy updater; 0 over the background (depth then infinite).
    // The normal is in world space.
    unsigned pickObjectId(unsigned x, unsigned y, float* depth, Wm4::Vector3<float>* normal) const;
    oxObject* pickObject(unsigned x, unsigned y) const;
    // One more update, then the shown frame as premultiplied ARGB32 in the
    // colour buffer's row order. The caller frees out with delete[].
    [[nodiscard]] bool renderToImageARGB32(unsigned char*& out);

protected:
    void privateUpdateScene() override;
    bool preDraw() override;
    void privateDraw() override;

private:
    const sr::srColorBuffer* getDisplayedFrame() const;

    struct Private;
    std::unique_ptr<Private> mPrivate;
    oxSoftwareRenderingContext* mContext = nullptr;
};

} // namespace ox
