#pragma once

#include "kernel/kydKernelApi.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/nodes/oxSpatial.h"

#include <QtCore/QObject>
#include <QtGui/QPixmap>

#include <array>
#include <cstdint>
#include <deque>
#include <map>

namespace kyd {

// The queues of thumbnail requests: a spatial drawn with a material at a
// size, in the renderer's thumbnail scene. Requests are numbered here;
// whoever draws them takes them in priority order and hands the picture
// back with setPixmap, which tells thumbnailReady. GUI thread only.
class KYD_KERNEL_API ThumbnailManager : public QObject {
    Q_OBJECT
public:
    // 0 first: library recolouring, 1 material thumbnails, 2 the rest.
    enum ThumbnailPriority : int32_t { Priority0 = 0, Priority1 = 1, Priority2 = 2 };

    struct Material {
        ox::oxPointer<ox::oxMaterialState> material;
        ox::oxPointer<ox::oxTextureState> texture;
    };

    struct Request {
        uint32_t id = 0;
        ox::oxPointer<ox::oxSpatial> spatial;
        int width = 0;
        int height = 0;
        Material material;
    };

    explicit ThumbnailManager(QObject* parent = nullptr);
    ~ThumbnailManager() override;

    // Queues a request, or replaces the queued request of the same id and
    // moves it to priority. id 0 takes the next id. Returns the id.
    uint32_t requestThumbnail(ThumbnailPriority priority, ox::oxSpatial* spatial, int width, int height,
                              const Material& material, uint32_t id);
    // The oldest request of the most urgent queue; false when all are empty.
    bool takeNextRequest(Request& request);
    size_t getPendingCount() const;
    // Stores the picture of id and emits thumbnailReady.
    void setPixmap(uint32_t id, const QPixmap& pixmap);
    // A null pixmap until the thumbnail was drawn.
    QPixmap getPixmap(uint32_t id) const;

signals:
    void thumbnailReady(uint id);

private:
    std::array<std::deque<Request>, 3> mQueues;
    std::map<uint32_t, QPixmap> mPixmaps;
    uint32_t mLastId = 0;
};

} // namespace kyd
