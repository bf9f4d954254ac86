#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/application/kydDMIInstancesListener.h"
#include "kernel/database/oxDMComponentId.h"
#include "kernel/database/oxDMInstanceId.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "scenegraph/engine/oxGenericControllerInterface.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace ox {
class oxScene;
class oxSpatial;
} // namespace ox

namespace kyd {

class kydThumbnailManagerThread;
class oxDMIApplication;

// Small off-screen pictures of instances, components or material previews.
// Requests wait in three queues (0 first); once per frame, while the
// renderer's capture machinery is idle, the first one is handed to it. A
// finished picture is written as a PNG file by a worker thread, then put
// into the application's QPixmapCache under its id in decimal and announced
// with thumbnailReady. The PNG files are the second level of the cache; they
// never outlive a run. GUI thread, except the worker.
class KYD_KERNEL_API ThumbnailManager : public QObject,
                                        public ox::oxGenericControllerInterface,
                                        public kydDMIInstancesListener {
    Q_OBJECT
public:
    enum ThumbnailPriority : int32_t { Priority0 = 0, Priority1 = 1, Priority2 = 2 };
    enum RequestType : int32_t { InstancesRequest = 0, ComponentRequest = 1, NodeRequest = 2 };
    using Material = oxDMRenderer::Material;

    struct ThumbnailRequest {
        uint32_t id = 0;
        Material material;
        std::vector<oxDMInstanceId> instances;
        oxDMComponentId component;
        ox::oxSpatial* node = nullptr;
        ox::oxScene* scene = nullptr;
        int32_t width = 32;
        int32_t height = 32;
        int32_t type = NodeRequest;
        bool blankMaterialMode = true;
    };

    // The folder is made when missing; its earlier thumbnails are deleted.
    // application may be null (no renderer: requests wait forever).
    ThumbnailManager(oxDMIApplication* application, const QString& cacheFolder, QObject* parent = nullptr);
    ~ThumbnailManager() override;
    ThumbnailManager(const ThumbnailManager&) = delete;
    ThumbnailManager& operator=(const ThumbnailManager&) = delete;

    // id 0 takes a new id; an id already queued is reused in place at the
    // same priority (its instance list emptied first) or moved to this one.
    // Each returns the id.
    uint32_t requestThumbnail(ThumbnailPriority priority, const std::vector<oxDMInstanceId>& instances, int width,
                              int height, const Material& material, ox::oxScene* scene, uint32_t id);
    uint32_t requestThumbnail(ThumbnailPriority priority, const std::vector<oxDMInstanceId>& instances, int width,
                              int height, uint32_t id);
    uint32_t requestThumbnail(ThumbnailPriority priority, oxDMInstanceId instance, int width, int height, uint32_t id);
    uint32_t requestThumbnail(ThumbnailPriority priority, oxDMComponentId component, int width, int height,
                              uint32_t id);
    uint32_t requestThumbnail(ThumbnailPriority priority, ox::oxSpatial* node, int width, int height,
                              const Material& material, uint32_t id);

    // A request already handed to the renderer is not reached: its picture
    // is still published.
    void cancelThumbnailRequest(uint32_t id);
    // Also drops the pictures waiting for their files and the whole QPixmapCache.
    void cancelAllThumbnailRequest();
    bool hasAnyRequest() const;
    bool hasThumbnailRequest(uint32_t id) const;
    const std::list<ThumbnailRequest>& getRequests(ThumbnailPriority priority) const;

    // Null for 0, for an id never published, and for one whose file is gone
    // from both the QPixmapCache and the disk.
    QPixmap getPixmap(uint32_t id) const;
    // Forgets every thumbnail and deletes the manager's files (decimal names
    // ending in ".png", never through a link) from the cache folder.
    void clearCache();
    QString getCacheFolder() const;

    // No capture starts before the engine has drawn a frame: the first
    // picture of the view would otherwise also pay for a whole capture
    // pipeline the user sees nothing of.
    void updateController(ox::oxGenericRenderingContext* context) override;
    void beforeDraw(ox::oxGenericRenderingContext* context) override;
    // Nor does one start before the next frame is drawn, nor while the camera
    // still flies to frame what was loaded: those are the frames the user of
    // a model just loaded waits for, and a capture made one of them last two
    // or three times as long. The load's own material pictures come from the
    // first frame after the move.
    void waitForNextFrame()
    {
        mFrameDrawn = false;
        mHeldForMove = true;
    }
    void clearController() override {}

    void onInstancesRemoved(const std::vector<oxDMInstanceId>& instances,
                            const std::vector<oxDMComponentId>& components) override;
    void onInstancesRestored(const std::vector<oxDMInstanceId>&, const std::vector<oxDMComponentId>&) override {}

signals:
    void thumbnailReady(uint id);

protected:
    ThumbnailRequest& findRequest(ThumbnailPriority priority, uint32_t id);
    void requestThumbnails();
    void getThumbnails();
    void retrieveThumbnailsFromThread();
    // What getThumbnails does with a finished capture of the request in flight.
    void takeCapturedPicture(const QImage& image, uint32_t id);
    kydThumbnailManagerThread& editThread() { return *mThread; }
    oxDMRenderer* renderer() const;

private:
    // The file of a published thumbnail; an empty path while it is drawn.
    struct Entry {
        QString path;
        uint64_t generation = 0;
    };

    uint32_t takeId(uint32_t id);

    std::array<std::list<ThumbnailRequest>, 3> mQueues;
    std::map<uint32_t, Entry> mPaths;
    uint32_t mNextId = 1;
    uint64_t mNextGeneration = 1;
    // The request the renderer is drawing: its picture comes back with the id only.
    uint32_t mInFlightId = 0;
    uint64_t mInFlightGeneration = 0;
    oxDMIApplication* mApplication;
    std::unique_ptr<kydThumbnailManagerThread> mThread;
    // The folder as made here: only then are its files ours to delete.
    bool mFolderUsable = false;
    bool mFrameDrawn = false;
    bool mHeldForMove = false;
    bool mMovingAtLastFrame = false;
};

} // namespace kyd
