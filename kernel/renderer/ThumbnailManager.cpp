#include "kernel/renderer/ThumbnailManager.h"

#include <algorithm>

namespace kyd {

ThumbnailManager::ThumbnailManager(QObject* parent) : QObject(parent) {}

ThumbnailManager::~ThumbnailManager() = default;

uint32_t ThumbnailManager::requestThumbnail(ThumbnailPriority priority, ox::oxSpatial* spatial, int width, int height,
                                            const Material& material, uint32_t id)
{
    if (id == 0)
        id = ++mLastId;
    // One pending request per id: a newer one replaces it where it is asked for.
    for (auto& queue : mQueues)
        queue.erase(std::remove_if(queue.begin(), queue.end(), [id](const Request& r) { return r.id == id; }),
                    queue.end());
    const size_t index = std::min<size_t>(size_t(std::max<int32_t>(priority, 0)), mQueues.size() - 1);
    mQueues[index].push_back(Request{id, ox::oxPointer<ox::oxSpatial>(spatial), width, height, material});
    return id;
}

bool ThumbnailManager::takeNextRequest(Request& request)
{
    for (auto& queue : mQueues)
        if (!queue.empty()) {
            request = queue.front();
            queue.pop_front();
            return true;
        }
    return false;
}

size_t ThumbnailManager::getPendingCount() const
{
    size_t count = 0;
    for (const auto& queue : mQueues)
        count += queue.size();
    return count;
}

void ThumbnailManager::setPixmap(uint32_t id, const QPixmap& pixmap)
{
    mPixmaps[id] = pixmap;
    emit thumbnailReady(id);
}

QPixmap ThumbnailManager::getPixmap(uint32_t id) const
{
    const auto found = mPixmaps.find(id);
    return found == mPixmaps.end() ? QPixmap() : found->second;
}

} // namespace kyd
