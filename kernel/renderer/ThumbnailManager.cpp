/*
 * Queues thumbnail requests and moves them on one stage per frame. updateController first collects
 * a finished capture and passes it to the worker thread, then hands over the next waiting request,
 * then publishes what the worker has completed. mPaths links the stages: an id gets an entry with
 * a fresh generation when its request is handed over, and a result is published only if that
 * generation still matches. Cancelling or replacing a queued request therefore needs no call into
 * the renderer. The constructor and destructor depend on the order in which the worker and the
 * cache folder are handled.
 */
#include "kernel/renderer/ThumbnailManager.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/navigation/KydNavigationManager.h"
#include "kernel/renderer/KydCaptureController.h"
#include "kernel/renderer/kydThumbnailManagerThread.h"

#include "system/oxLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImageReader>
#include <QtGui/QPixmapCache>

#include <algorithm>

namespace kyd {

namespace {

QString cacheKey(uint32_t id)
{
    return QString::number(id);
}

void logThumbnail(ox::oxLogType type, const std::string& text)
{
    if (ox::oxLog::msInstance)
        ox::oxLogObject(type, "", ox::oxLog::msInstance, nullptr) << text;
}

} // namespace

// Without a usable folder the manager still accepts and captures requests, but takeCapturedPicture
// drops each picture, so thumbnailReady is not emitted.
ThumbnailManager::ThumbnailManager(oxDMIApplication* application, const QString& cacheFolder, QObject* parent)
    : QObject(parent), mApplication(application)
{
    // The folder is named by a setting: it is used only as a real folder,
    // never through a link, since its files get deleted.
    const QFileInfo folder(cacheFolder);
    if (!cacheFolder.isEmpty() && !folder.isSymLink()) {
        if (!folder.exists())
            (void)QDir().mkpath(cacheFolder);
        // The result of mkpath is ignored because this test decides: it also fails when a plain
        // file has the folder's name.
        mFolderUsable = QFileInfo(cacheFolder).isDir();
    }
    if (!mFolderUsable)
        logThumbnail(ox::oxLogType::WARNING,
                     "Thumbnail folder \"" + cacheFolder.toStdString() + "\" unusable: thumbnails are not kept");
    // The worker must exist before clearCache, which asks it for the folder, and is started only
    // afterwards, so that old files are gone before it can write new ones.
    mThread = std::make_unique<kydThumbnailManagerThread>(cacheFolder);
    clearCache();
    mThread->start(QThread::InheritPriority);
    if (mApplication)
        (void)mApplication->registerInstanceChangeListener(this);
}

ThumbnailManager::~ThumbnailManager()
{
    // Unregistered first, so that no removal notice reaches the queues while they are torn down.
    if (mApplication)
        (void)mApplication->unregisterInstanceChangeListener(this);
    // The worker has to end before clearCache, or it could write a file after the deletion. The
    // object itself is kept until the last step because clearCache still reads the folder from it.
    mThread->stopThread();
    mThread->wait();
    clearCache();
    for (auto& queue : mQueues)
        queue.clear();
    mThread.reset();
}

oxDMRenderer* ThumbnailManager::renderer() const
{
    return mApplication ? mApplication->getDMRenderer() : nullptr;
}

QString ThumbnailManager::getCacheFolder() const
{
    return mThread->getCacheFolder();
}

uint32_t ThumbnailManager::takeId(uint32_t id)
{
    return id != 0 ? id : mNextId++;
}

// Returns the one queued request with this id, made if needed. An id is in at most one queue, so
// the search ends at the first match. The reference points into a std::list and stays valid while
// other requests come and go.
ThumbnailManager::ThumbnailRequest& ThumbnailManager::findRequest(ThumbnailPriority priority, uint32_t id)
{
    // Priorities out of range go to the nearest queue: -1 to queue 0, 5 to queue 2.
    const std::size_t wanted = std::size_t(std::clamp<int32_t>(priority, 0, 2));
    bool removed = false;
    for (std::size_t q = 0; q < mQueues.size() && !removed; ++q)
        for (auto it = mQueues[q].begin(); it != mQueues[q].end(); ++it)
            if (it->id == id) {
                // Same queue: the request keeps its place in line, and the instances are emptied
                // because the callers append to them.
                if (q == wanted) {
                    it->instances.clear();
                    return *it;
                }
                mQueues[q].erase(it);
                removed = true;
                break;
            }
    // With the entry gone, a picture of this id still being captured or written is skipped when it
    // comes back, and getPixmap no longer reads the old file. The QPixmapCache is left alone, so
    // the previous picture can still be shown until the new one arrives.
    mPaths.erase(id);
    ThumbnailRequest& request = mQueues[wanted].emplace_back();
    request.id = id;
    return request;
}

// The scene is taken from the renderer at the time of the request and is null without a renderer.
uint32_t ThumbnailManager::requestThumbnail(ThumbnailPriority priority, const std::vector<oxDMInstanceId>& instances,
                                            int width, int height, const Material& material, ox::oxScene*, uint32_t id)
{
    id = takeId(id);
    ThumbnailRequest& request = findRequest(priority, id);
    request.type = InstancesRequest;
    request.instances.insert(request.instances.end(), instances.begin(), instances.end());
    request.width = width;
    request.height = height;
    request.material = material;
    request.blankMaterialMode = true;
    request.scene = renderer() ? renderer()->getThumbnailScene() : nullptr;
    return id;
}

uint32_t ThumbnailManager::requestThumbnail(ThumbnailPriority priority, const std::vector<oxDMInstanceId>& instances,
                                            int width, int height, uint32_t id)
{
    id = takeId(id);
    ThumbnailRequest& request = findRequest(priority, id);
    request.type = InstancesRequest;
    request.instances.insert(request.instances.end(), instances.begin(), instances.end());
    request.width = width;
    request.height = height;
    request.blankMaterialMode = true;
    request.scene = renderer() ? renderer()->getThumbnailScene() : nullptr;
    return id;
}

uint32_t ThumbnailManager::requestThumbnail(ThumbnailPriority priority, oxDMInstanceId instance, int width, int height,
                                            uint32_t id)
{
    return requestThumbnail(priority, std::vector<oxDMInstanceId>{instance}, width, height, id);
}

uint32_t ThumbnailManager::requestThumbnail(ThumbnailPriority priority, oxDMComponentId component, int width,
                                            int height, uint32_t id)
{
    id = takeId(id);
    ThumbnailRequest& request = findRequest(priority, id);
    request.type = ComponentRequest;
    request.component = component;
    request.width = width;
    request.height = height;
    request.blankMaterialMode = true;
    request.scene = renderer() ? renderer()->getThumbnailScene() : nullptr;
    return id;
}

// Unlike the instance and component requests, this one turns blankMaterialMode off.
uint32_t ThumbnailManager::requestThumbnail(ThumbnailPriority priority, ox::oxSpatial* node, int width, int height,
                                            const Material& material, uint32_t id)
{
    id = takeId(id);
    ThumbnailRequest& request = findRequest(priority, id);
    request.type = NodeRequest;
    request.node = node;
    request.width = width;
    request.height = height;
    request.material = material;
    request.blankMaterialMode = false;
    request.scene = renderer() ? renderer()->getThumbnailScene() : nullptr;
    return id;
}

void ThumbnailManager::cancelThumbnailRequest(uint32_t id)
{
    for (auto& queue : mQueues)
        for (auto it = queue.begin(); it != queue.end(); ++it)
            if (it->id == id) {
                queue.erase(it);
                mPaths.erase(id);
                return;
            }
}

// Pictures already published keep their entries in mPaths, so getPixmap can still load them from
// their files after the QPixmapCache is emptied.
void ThumbnailManager::cancelAllThumbnailRequest()
{
    for (auto& queue : mQueues) {
        for (const ThumbnailRequest& request : queue)
            mPaths.erase(request.id);
        queue.clear();
    }
    mThread->cancelJobs();
    QPixmapCache::clear();
}

// Counts waiting requests only: one already handed to the renderer has left its queue.
bool ThumbnailManager::hasAnyRequest() const
{
    return std::any_of(mQueues.begin(), mQueues.end(), [](const auto& queue) { return !queue.empty(); });
}

bool ThumbnailManager::hasThumbnailRequest(uint32_t id) const
{
    for (const auto& queue : mQueues)
        for (const ThumbnailRequest& request : queue)
            if (request.id == id)
                return true;
    return false;
}

const std::list<ThumbnailManager::ThumbnailRequest>& ThumbnailManager::getRequests(ThumbnailPriority priority) const
{
    return mQueues[std::size_t(std::clamp<int32_t>(priority, 0, 2))];
}

// Looks in memory first, then on disk. The QPixmapCache may evict a pixmap at any time, so a
// picture read from its file is put back for the next call.
QPixmap ThumbnailManager::getPixmap(uint32_t id) const
{
    if (id == 0)
        return {};
    QPixmap pixmap;
    if (QPixmapCache::find(cacheKey(id), &pixmap))
        return pixmap;
    // An empty path means the picture has been handed over but not yet published.
    const auto entry = mPaths.find(id);
    if (entry == mPaths.end() || entry->second.path.isEmpty())
        return {};
    // The worker writes PNG only: whatever else lies in the folder under
    // that name goes to no decoder.
    QImageReader reader(entry->second.path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};
    pixmap = QPixmap::fromImage(picture);
    QPixmapCache::insert(cacheKey(id), pixmap);
    return pixmap;
}

// Dropping the entries also makes results still on their way stale, so they are not published
// later. The memory part is done even when the folder is unusable.
void ThumbnailManager::clearCache()
{
    mPaths.clear();
    QPixmapCache::clear();
    if (!mFolderUsable)
        return;
    // Only what the worker writes: the folder comes from a setting and may
    // hold other files.
    static const QRegularExpression ours(QStringLiteral("^[0-9]+\\.png$"));
    const QDir folder(getCacheFolder());
    for (const QFileInfo& file :
         folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden))
        if (!file.isSymLink() && ours.match(file.fileName()).hasMatch())
            (void)QFile::remove(file.filePath());
}

// The order matters: getThumbnails must match a finished picture with mInFlightId before
// requestThumbnails overwrites it with the next request.
void ThumbnailManager::updateController(ox::oxGenericRenderingContext*)
{
    getThumbnails();
    // Released a frame after the move's end: the step that lands the camera
    // is drawn without a capture too. A move that a disabled navigation
    // leaves where it stands holds nothing back.
    const KydNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr;
    const bool moving = navigation && navigation->isMoving() && navigation->isControllerEnabled();
    // Needs two calls in a row without movement. If the camera moves in frame 10 and stands in
    // frame 11, mMovingAtLastFrame still holds captures back in 11, and frame 12 releases them.
    if (mHeldForMove && !moving && !mMovingAtLastFrame)
        mHeldForMove = false;
    mMovingAtLastFrame = moving;
    if (mFrameDrawn && !mHeldForMove)
        requestThumbnails();
    retrieveThumbnailsFromThread();
}

void ThumbnailManager::beforeDraw(ox::oxGenericRenderingContext*)
{
    mFrameDrawn = true;
}

void ThumbnailManager::getThumbnails()
{
    oxDMRenderer* target = renderer();
    if (!target)
        return;
    QImage image;
    uint32_t id = 0;
    bool ready = false;
    target->getThumbnail(image, id, ready);
    if (ready)
        takeCapturedPicture(image, id);
}

void ThumbnailManager::takeCapturedPicture(const QImage& image, uint32_t id)
{
    // A picture that is not the one in flight gets generation 0. Real generations start at 1, so
    // retrieveThumbnailsFromThread will not publish it.
    const uint64_t generation = id == mInFlightId ? mInFlightGeneration : 0;
    mInFlightId = 0;
    mInFlightGeneration = 0;
    // The entry keeps its empty path, so getPixmap finds no file for this id.
    if (image.isNull()) {
        logThumbnail(ox::oxLogType::DEBUG,
                     "Weird, ThumbnailManager::getThumbnails, pixmap " + std::to_string(id) + " is null");
        return;
    }
    if (!mFolderUsable) {
        logThumbnail(ox::oxLogType::WARNING, "Thumbnail " + std::to_string(id) + " dropped: no thumbnail folder");
        return;
    }
    mThread->addJob(image, id, generation);
}

// Hands over at most one request per call. A lower queue is served only when those before it are
// empty, and order within a queue is first in, first out.
void ThumbnailManager::requestThumbnails()
{
    oxDMRenderer* target = renderer();
    if (!target)
        return;
    if (target->getCaptureController() && target->hasCaptureRequest())
        return;
    for (auto& queue : mQueues) {
        if (queue.empty())
            continue;
        const ThumbnailRequest& request = queue.front();
        switch (request.type) {
        case InstancesRequest:
            (void)target->requestRendererThumbnail(request.instances, request.width, request.height, request.material,
                                                   request.scene, request.id, request.blankMaterialMode, false);
            break;
        case ComponentRequest:
            (void)target->requestRendererThumbnail(request.component, request.width, request.height, request.material,
                                                   request.scene, request.id, request.blankMaterialMode, false);
            break;
        default:
            (void)target->requestRendererThumbnail(request.node, request.width, request.height, request.material,
                                                   request.scene, request.id, request.blankMaterialMode, true);
            break;
        }
        // The generation tells two captures of one id apart. If id 7 is handed over with
        // generation 3, then requested and handed over again with 4, the late result carrying 3 is
        // skipped.
        Entry& entry = mPaths[request.id];
        entry.path.clear();
        entry.generation = mNextGeneration++;
        mInFlightId = request.id;
        mInFlightGeneration = entry.generation;
        // Must come after the last use of request, which refers to this element.
        queue.pop_front();
        return;
    }
}

// Publishes on the GUI thread what the worker has finished, as QPixmap objects belong there.
void ThumbnailManager::retrieveThumbnailsFromThread()
{
    std::vector<kydThumbnailManagerThread::Job> results;
    mThread->getJobs(results);
    for (const kydThumbnailManagerThread::Job& result : results) {
        // Cancelled, or requested again since: the picture is stale.
        const auto entry = mPaths.find(result.id);
        if (entry == mPaths.end() || entry->second.generation != result.generation)
            continue;
        entry->second.path = kydThumbnailManagerThread::PathOf(getCacheFolder(), result.id);
        const QString key = cacheKey(result.id);
        // Removed first, so that an older picture cannot be found if the insertion is refused.
        // getPixmap then falls back to the file.
        QPixmapCache::remove(key);
        QPixmapCache::insert(
            key, QPixmap::fromImage(result.image, Qt::ColorOnly | Qt::ThresholdDither | Qt::NoOpaqueDetection));
        // Emitted once the path and the pixmap are in place, so a directly connected slot can call
        // getPixmap. Such a slot may also change mPaths, so entry must not be used after this.
        emit thumbnailReady(result.id);
    }
}

// Shrinks or drops waiting requests whose subjects are gone. A request for instances A, B and C
// goes on with A and C when B is removed, and is dropped once its list is empty.
void ThumbnailManager::onInstancesRemoved(const std::vector<oxDMInstanceId>& instances,
                                          const std::vector<oxDMComponentId>& components)
{
    for (auto& queue : mQueues)
        for (auto it = queue.begin(); it != queue.end();) {
            bool drop = false;
            if (it->type == InstancesRequest) {
                auto& list = it->instances;
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [&](oxDMInstanceId id) {
                                              return std::find(instances.begin(), instances.end(), id) !=
                                                     instances.end();
                                          }),
                           list.end());
                drop = list.empty();
            } else if (it->type == ComponentRequest) {
                drop = std::find(components.begin(), components.end(), it->component) != components.end();
            }
            // erase returns the following element, so the loop must not advance a second time
            // after a drop.
            it = drop ? queue.erase(it) : std::next(it);
        }
}

} // namespace kyd
