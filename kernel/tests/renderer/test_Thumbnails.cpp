#include "kydDeferredFrameFixture.h"

#include "kernel/renderer/ThumbnailManager.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QPixmapCache>

#include <vector>

namespace kyd::test {
namespace {

// The manager with its per-frame steps reachable, and the renderer's side
// played by the test: a request handed over is "captured" by
// deliver, as getThumbnails would take it.
class SteppedThumbnailManager : public ThumbnailManager {
public:
    using ThumbnailManager::requestThumbnails;
    using ThumbnailManager::retrieveThumbnailsFromThread;
    using ThumbnailManager::ThumbnailManager;
    void deliver(const QImage& image, uint32_t id) { takeCapturedPicture(image, id); }
};

QImage picture(QRgb colour, int size = 8)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

std::vector<oxDMInstanceId> ids(std::initializer_list<uint32_t> values)
{
    std::vector<oxDMInstanceId> out;
    for (uint32_t v : values)
        out.emplace_back(v);
    return out;
}

class Thumbnails : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mFolder.isValid());
        // A renderer without engine: requests are handed over and never drawn.
        (void)mApplication.renderer();
        mCache = mFolder.filePath(QStringLiteral("ThumbnailCache"));
        mManager = std::make_unique<SteppedThumbnailManager>(&mApplication, mCache);
        QObject::connect(mManager.get(), &ThumbnailManager::thumbnailReady,
                         [this](uint id) { mPublished.push_back(id); });
        QPixmapCache::clear();
    }
    void TearDown() override { mManager.reset(); }

    // Retrieves until `id` is published or the worker had two seconds.
    bool waitFor(uint32_t id)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 2000) {
            mManager->retrieveThumbnailsFromThread();
            if (std::find(mPublished.begin(), mPublished.end(), id) != mPublished.end())
                return true;
            QThread::msleep(2);
        }
        return false;
    }
    // The id handed to the renderer in this step, 0 when none was.
    uint32_t handOne()
    {
        std::vector<uint32_t> before;
        for (int p = 0; p < 3; ++p)
            for (const auto& request : mManager->getRequests(ThumbnailManager::ThumbnailPriority(p)))
                before.push_back(request.id);
        mManager->requestThumbnails();
        for (uint32_t id : before)
            if (!mManager->hasThumbnailRequest(id))
                return id;
        return 0;
    }

    TestApplication mApplication;
    QTemporaryDir mFolder;
    QString mCache;
    std::unique_ptr<SteppedThumbnailManager> mManager;
    std::vector<uint> mPublished;
};

TEST_F(Thumbnails, IdsPrioritiesAndReuseOfQueuedRequests)
{
    EXPECT_TRUE(QDir(mCache).exists()) << "the folder is made";
    EXPECT_EQ(mManager->requestThumbnail(ThumbnailManager::Priority2, ids({1}), 32, 32, 0), 1u);
    EXPECT_EQ(mManager->requestThumbnail(ThumbnailManager::Priority2, ids({2}), 32, 32, 0), 2u);
    EXPECT_EQ(mManager->requestThumbnail(ThumbnailManager::Priority1, ids({3, 4}), 32, 32, 40), 40u);
    EXPECT_EQ(mManager->requestThumbnail(ThumbnailManager::Priority2, ids({1}), 32, 32, 0), 3u)
        << "explicit ids do not move the counter";

    // Moved from priority 1 to 0: only the queue-0 request is left.
    EXPECT_EQ(mManager->requestThumbnail(ThumbnailManager::Priority0, ids({7}), 64, 48, 40), 40u);
    ASSERT_TRUE(mManager->getRequests(ThumbnailManager::Priority1).empty());
    ASSERT_EQ(mManager->getRequests(ThumbnailManager::Priority0).size(), 1u);
    EXPECT_EQ(mManager->getRequests(ThumbnailManager::Priority0).front().instances, ids({7}));

    // Reused at the same priority: the instance list starts again.
    (void)mManager->requestThumbnail(ThumbnailManager::Priority0, ids({8, 9}), 64, 48, 40);
    ASSERT_EQ(mManager->getRequests(ThumbnailManager::Priority0).size(), 1u);
    EXPECT_EQ(mManager->getRequests(ThumbnailManager::Priority0).front().instances, ids({8, 9}));

    // Queue 0 before 2, then queue 2 in order.
    EXPECT_EQ(handOne(), 40u);
    EXPECT_EQ(handOne(), 1u);
    EXPECT_EQ(handOne(), 2u);
    EXPECT_EQ(handOne(), 3u);
    EXPECT_FALSE(mManager->hasAnyRequest());
    EXPECT_EQ(handOne(), 0u);
}

TEST_F(Thumbnails, RemovedInstancesLeaveTheirRequests)
{
    const uint32_t pair = mManager->requestThumbnail(ThumbnailManager::Priority2, ids({5, 6}), 32, 32, 0);
    const uint32_t component = mManager->requestThumbnail(ThumbnailManager::Priority2, oxDMComponentId(3), 32, 32, 0);
    const uint32_t node = mManager->requestThumbnail(ThumbnailManager::Priority2, nullptr, 32, 32, {}, 0);

    mManager->onInstancesRemoved(ids({5}), {});
    ASSERT_TRUE(mManager->hasThumbnailRequest(pair));
    EXPECT_EQ(mManager->getRequests(ThumbnailManager::Priority2).front().instances, ids({6}));
    mManager->onInstancesRemoved(ids({5, 6}), {oxDMComponentId(3)});
    EXPECT_FALSE(mManager->hasThumbnailRequest(pair));
    EXPECT_FALSE(mManager->hasThumbnailRequest(component));
    EXPECT_TRUE(mManager->hasThumbnailRequest(node)) << "a node stays whatever leaves the model";
}

TEST_F(Thumbnails, PublishedPicturesComeFromTheCacheOrTheirFile)
{
    const uint32_t id = mManager->requestThumbnail(ThumbnailManager::Priority1, ids({1}), 8, 8, 0);
    EXPECT_TRUE(mManager->getPixmap(0).isNull());
    ASSERT_EQ(handOne(), id);
    EXPECT_TRUE(mManager->getPixmap(id).isNull()) << "in flight";

    mManager->deliver(picture(qRgba(10, 200, 30, 255)), id);
    ASSERT_TRUE(waitFor(id));
    EXPECT_TRUE(QFile::exists(mCache + QStringLiteral("/%1.png").arg(id)));
    EXPECT_EQ(mManager->getPixmap(id).toImage().pixel(3, 3), qRgba(10, 200, 30, 255));
    QPixmapCache::clear();
    const QPixmap reloaded = mManager->getPixmap(id);
    ASSERT_FALSE(reloaded.isNull()) << "read back from its file";
    EXPECT_EQ(reloaded.toImage().pixel(3, 3), qRgba(10, 200, 30, 255));
    // The file is read as the PNG the worker wrote, never as what Qt would
    // guess from other content put in its place.
    const QString file = mCache + QStringLiteral("/%1.png").arg(id);
    ASSERT_TRUE(reloaded.toImage().save(file, "BMP"));
    QPixmapCache::clear();
    EXPECT_TRUE(mManager->getPixmap(id).isNull());
    ASSERT_TRUE(reloaded.toImage().save(file, "PNG"));
    EXPECT_FALSE(mManager->getPixmap(id).isNull());

    // Requested again: the previous picture stays until the new one comes.
    (void)mManager->requestThumbnail(ThumbnailManager::Priority1, ids({1}), 8, 8, id);
    EXPECT_FALSE(mManager->getPixmap(id).isNull());
}

TEST_F(Thumbnails, CancellingReachesQueuedRequestsAndWaitingFilesOnly)
{
    // In flight at the renderer: it is published all the same.
    const uint32_t capturing = mManager->requestThumbnail(ThumbnailManager::Priority1, ids({1}), 8, 8, 0);
    ASSERT_EQ(handOne(), capturing);
    const uint32_t queued = mManager->requestThumbnail(ThumbnailManager::Priority1, ids({2}), 8, 8, 0);
    mManager->cancelAllThumbnailRequest();
    EXPECT_FALSE(mManager->hasThumbnailRequest(queued));
    mManager->deliver(picture(qRgba(255, 0, 0, 255)), capturing);
    EXPECT_TRUE(waitFor(capturing));

    // Waiting for its file: dropped, no signal.
    const uint32_t waiting = mManager->requestThumbnail(ThumbnailManager::Priority1, ids({3}), 8, 8, 0);
    ASSERT_EQ(handOne(), waiting);
    mManager->deliver(picture(qRgba(0, 255, 0, 255), 256), waiting);
    mManager->cancelAllThumbnailRequest();
    // A later picture goes through the same worker: once it is out, the
    // cancelled one had its turn.
    const uint32_t later = mManager->requestThumbnail(ThumbnailManager::Priority1, ids({4}), 8, 8, 0);
    ASSERT_EQ(handOne(), later);
    mManager->deliver(picture(qRgba(0, 0, 255, 255)), later);
    ASSERT_TRUE(waitFor(later));
    EXPECT_EQ(std::count(mPublished.begin(), mPublished.end(), waiting), 0);
}

TEST_F(Thumbnails, AStalePictureOfAnIdRequestedAgainIsNeverPublished)
{
    const uint32_t id = mManager->requestThumbnail(ThumbnailManager::Priority1, ids({1}), 8, 8, 0);
    ASSERT_EQ(handOne(), id);
    mManager->deliver(picture(qRgba(255, 0, 0, 255)), id);
    // Asked again and handed over before the old file is reported.
    (void)mManager->requestThumbnail(ThumbnailManager::Priority1, ids({2}), 8, 8, id);
    ASSERT_EQ(handOne(), id);
    QThread::msleep(50);
    mManager->retrieveThumbnailsFromThread();
    EXPECT_TRUE(mPublished.empty()) << "the red picture answers the first request";
    mManager->deliver(picture(qRgba(0, 0, 255, 255)), id);
    ASSERT_TRUE(waitFor(id));
    EXPECT_EQ(mManager->getPixmap(id).toImage().pixel(1, 1), qRgba(0, 0, 255, 255));
}

TEST_F(Thumbnails, APictureWhoseFileCannotBeWrittenIsNotPublished)
{
    const uint32_t id = mManager->requestThumbnail(ThumbnailManager::Priority1, ids({1}), 8, 8, 0);
    ASSERT_TRUE(QDir(mCache).mkdir(QStringLiteral("%1.png").arg(id)));
    ASSERT_EQ(handOne(), id);
    mManager->deliver(picture(qRgba(255, 0, 0, 255)), id);
    const uint32_t next = mManager->requestThumbnail(ThumbnailManager::Priority1, ids({2}), 8, 8, 0);
    ASSERT_EQ(handOne(), next);
    mManager->deliver(picture(qRgba(0, 255, 0, 255)), next);
    ASSERT_TRUE(waitFor(next));
    EXPECT_EQ(std::count(mPublished.begin(), mPublished.end(), id), 0);
    EXPECT_TRUE(mManager->getPixmap(id).isNull());
}

TEST_F(Thumbnails, ClearingTheCacheDeletesOnlyTheManagersFiles)
{
    const QDir cache(mCache);
    const auto touch = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    ASSERT_TRUE(touch(cache.filePath(QStringLiteral("17.png"))));
    ASSERT_TRUE(touch(cache.filePath(QStringLiteral("photo.png"))));
    ASSERT_TRUE(touch(cache.filePath(QStringLiteral("12a.png"))));
    const QString outside = mFolder.filePath(QStringLiteral("precious.png"));
    ASSERT_TRUE(touch(outside));
    ASSERT_TRUE(QFile::link(outside, cache.filePath(QStringLiteral("5.png"))));

    mManager->clearCache();
    EXPECT_FALSE(QFile::exists(cache.filePath(QStringLiteral("17.png"))));
    EXPECT_TRUE(QFile::exists(cache.filePath(QStringLiteral("photo.png"))));
    EXPECT_TRUE(QFile::exists(cache.filePath(QStringLiteral("12a.png"))));
    EXPECT_TRUE(QFile::exists(outside)) << "a link is never followed";
}

class GLThumbnails : public GLDeferredFrameTest {};

TEST_F(GLThumbnails, AThumbnailRequestIsCapturedWrittenAndPublished)
{
    ox::oxGeometry* box = cube(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f), 1.0f, Wm4::ColorRGB(0.9f, 0.1f, 0.1f));
    frame();
    renderer().getScene()->UpdateGS(true);
    QTemporaryDir folder;
    ThumbnailManager thumbnails(mApplication.get(), folder.filePath(QStringLiteral("ThumbnailCache")));
    std::vector<uint> published;
    QObject::connect(&thumbnails, &ThumbnailManager::thumbnailReady,
                     [&published](uint id) { published.push_back(id); });
    const uint32_t id = thumbnails.requestThumbnail(ThumbnailManager::Priority1, box, 48, 40, {}, 0);
    // Driven by the engine's own frames, as in the application.
    engine().installController(&thumbnails);
    struct Uninstall {
        ox::oxEngineInterface& engine;
        ThumbnailManager& manager;
        ~Uninstall() { engine.removeController(&manager); }
    } uninstall{engine(), thumbnails};

    // The engine's first frame is drawn without a capture; the next one takes it.
    drawFrame();
    EXPECT_TRUE(thumbnails.hasThumbnailRequest(id)) << "a capture started before the first frame was drawn";
    EXPECT_FALSE(renderer().hasCaptureRequest());
    drawFrame();
    EXPECT_FALSE(thumbnails.hasThumbnailRequest(id)) << "no capture started once a frame was drawn";

    for (int frames = 0; frames < 200 && published.empty(); ++frames) {
        drawFrame();
        if (frames > 20)
            QThread::msleep(5);
    }
    ASSERT_EQ(published, std::vector<uint>{id});
    QPixmapCache::clear();
    const QPixmap pixmap = thumbnails.getPixmap(id);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(48, 40));

    // As after a load: the next frame is drawn without a capture again.
    const uint32_t next = thumbnails.requestThumbnail(ThumbnailManager::Priority1, box, 48, 40, {}, 0);
    thumbnails.waitForNextFrame();
    drawFrame();
    EXPECT_TRUE(thumbnails.hasThumbnailRequest(next)) << "a capture started in the frame after the wait began";
    EXPECT_FALSE(renderer().hasCaptureRequest());
    drawFrame();
    EXPECT_FALSE(thumbnails.hasThumbnailRequest(next)) << "the frame after that took no capture";
}

} // namespace
} // namespace kyd::test
