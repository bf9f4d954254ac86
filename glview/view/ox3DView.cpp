#include "glview/view/ox3DView.h"

#include "glview/image/oxQTImage.h"
#include "glview/view/detail/oxPartialSwap.h"
#include "glview/view/detail/ox3DViewPrivate.h"
#include "glview/view/detail/ox3DViewPrivateScene.h"

#include "scenegraph/engine/oxEngineInterface.h"
#include "system/oxLog.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtOpenGL/QGLWidget>

#include <iostream>

namespace ox {

ox3DView::ox3DView(QWidget* parent, Qt::WindowFlags flags)
    : QGraphicsView(parent), mPrivate(std::make_unique<ox3DViewPrivate>())
{
    if (flags != Qt::WindowFlags())
        setWindowFlags(flags);
    mPrivate->mScene = std::make_unique<ox3DViewPrivateScene>(this, mPrivate.get());
    QGraphicsView::setScene(mPrivate->mScene.get());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The engine's frame is the background: Qt must not paint over it first.
    setAutoFillBackground(false);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    setAcceptDrops(true);
}

ox3DView::~ox3DView()
{
    // The scene goes first, while the view it draws for still exists; the
    // OpenGL viewport is a child widget and goes with the view.
    QGraphicsView::setScene(nullptr);
    mPrivate->mScene.reset();
}

void ox3DView::setOpenGLSupport(bool enable, const QGLFormat& format)
{
    if (enable) {
        auto widget = std::make_unique<detail::oxViewportGLWidget>(format, this);
        // A platform without OpenGL (Qt's offscreen one, a remote display)
        // gives a widget without context: as a viewport it crashes Qt's first
        // paint, so the view keeps what it has and paints its background only.
        if (!widget->isValid()) {
            widget.reset();
            oxLogObject(oxLogType::CRITICAL, "gl", oxLog::msInstance, nullptr)
                << "No OpenGL context can be created for the 3D view on the platform \""
                << QGuiApplication::platformName().toStdString()
                << "\": OpenGL support stays off and OpenGL engines are not drawn";
            setAutoFillBackground(false);
            setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
            return;
        }
        mPrivate->mGLWidget = widget.get();
        widget->makeCurrent();
        setViewport(widget.release()); // deletes the previous viewport
        // Qt would clear the whole buffer at every paint, under the frame
        // that covers it anyway, and a paint of part of the window would
        // lose the rest: the scene fills what no frame covers.
        mPrivate->mGLWidget->setAutoFillBackground(false);
        mPrivate->mOpenGLSupport = true;

        const QGLFormat created = mPrivate->mGLWidget->format();
        const int wantedMajor = format.majorVersion();
        const int wantedMinor = format.minorVersion();
        const int gotMajor = created.majorVersion();
        const int gotMinor = created.minorVersion();
        if (gotMajor > wantedMajor || (gotMajor == wantedMajor && gotMinor >= wantedMinor)) {
            oxLogObject(oxLogType::DEBUG, "gl", oxLog::msInstance, nullptr)
                << "Create OpenGL context with version " << gotMajor << "." << gotMinor;
        } else {
            oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
                << "Warning /!\\ : OpenGL version requested " << wantedMajor << "." << wantedMinor << " but create "
                << gotMajor << "." << gotMinor;
        }
    } else {
        setViewport(nullptr);
        mPrivate->mGLWidget = nullptr;
        mPrivate->mOpenGLSupport = false;
    }
    setAutoFillBackground(false);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
}

bool ox3DView::getOpenGLFormat(QGLFormat& format)
{
    if (!mPrivate->mOpenGLSupport || !mPrivate->mGLWidget)
        return false;
    format = mPrivate->mGLWidget->format();
    return true;
}

bool ox3DView::isOpenGLSupport() const
{
    return mPrivate->mOpenGLSupport;
}

void ox3DView::makeCurrent()
{
    if (mPrivate->mOpenGLSupport && mPrivate->mGLWidget)
        mPrivate->mGLWidget->makeCurrent();
}

void ox3DView::setEngine(oxEngineInterface* engine)
{
    if (mPrivate->mEngine)
        mPrivate->mEngine->setView(nullptr);
    mPrivate->mEngine = engine;
    mPrivate->mScene->mEngine = engine;
    if (!engine)
        return;
    engine->setView(this);
    const Wm4::Vector2<int> size(width(), height());
    engine->resizeContext(size);
    engine->setViewport(Wm4::Vector2<int>(0, 0), size);
    if (engine->needOpenGL() && !mPrivate->mOpenGLSupport)
        std::cout << "You should call setOpenGLSupport before using an OpenGl engine !" << std::endl;
}

oxEngineInterface* ox3DView::getEngine()
{
    return mPrivate->mEngine;
}

const oxEngineInterface* ox3DView::getEngine() const
{
    return mPrivate->mEngine;
}

void ox3DView::setScene(QGraphicsScene*)
{
    qWarning("You could not change the scene\n");
}

void ox3DView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const QSize size = event->size();
    if (oxEngineInterface* engine = mPrivate->mEngine) {
        const Wm4::Vector2<int> extent(size.width(), size.height());
        engine->resizeContext(extent);
        engine->setViewport(Wm4::Vector2<int>(0, 0), extent);
    }
    if (QGraphicsScene* own = scene())
        own->setSceneRect(0, 0, size.width(), size.height());
}

void ox3DView::redraw()
{
    update();
}

void ox3DView::redrawArea(int x, int y, int width, int height)
{
    oxEngineInterface* engine = mPrivate->mEngine;
    auto* widget = static_cast<detail::oxViewportGLWidget*>(mPrivate->mGLWidget);
    if (!engine || !widget || !mPrivate->mOpenGLSupport || !widget->autoBufferSwap() || !isVisible() ||
        !detail::canShowPartOfBackBuffer(widget)) {
        update();
        return;
    }
    Wm4::Vector2<int> origin;
    Wm4::Vector2<int> size;
    engine->getViewport(origin, size);
    const QRect area = QRect(origin[0] + x, origin[1] + size[1] - y - height, width, height) & viewport()->rect();
    if (area.isEmpty())
        return;
    // Qt repaints a double-buffered OpenGL widget whole, whatever part asks:
    // the part is painted here, and only it goes to the window, since the
    // swap would show the rest of the back buffer as the driver left it.
    widget->setAutoBufferSwap(false);
    QPaintEvent event(area);
    const bool painting = widget->testAttribute(Qt::WA_WState_InPaintEvent);
    widget->setAttribute(Qt::WA_WState_InPaintEvent, true);
    QGraphicsView::viewportEvent(&event);
    widget->setAttribute(Qt::WA_WState_InPaintEvent, painting);
    widget->setAutoBufferSwap(true);
    if (!detail::showPartOfBackBuffer(widget, area))
        update();
}

void ox3DView::update()
{
    if (QGraphicsScene* own = scene())
        own->invalidate(mapToScene(viewport()->rect()).boundingRect(), QGraphicsScene::AllLayers);
    QGraphicsView::update();
}

bool ox3DView::isVisible() const
{
    return !isMinimized();
}

namespace {

// The engine's viewport origin in widget pixels: where its frame starts.
QPoint viewportOrigin(const oxEngineInterface* engine)
{
    if (!engine)
        return QPoint(0, 0);
    Wm4::Vector2<int> origin;
    Wm4::Vector2<int> size;
    engine->getViewport(origin, size);
    return QPoint(origin[0], origin[1]);
}

} // namespace

void ox3DView::drawBuffer(const unsigned char* pixels, unsigned int width, unsigned int height)
{
    QPainter* painter = mPrivate->mCurrentPainter;
    if (!painter || !pixels || width == 0 || height == 0)
        return;
    const QImage frame(pixels, int(width), int(height), int(width) * 4, QImage::Format_ARGB32_Premultiplied);
    painter->drawImage(QRect(viewportOrigin(mPrivate->mEngine), QSize(int(width), int(height))), frame);
}

void ox3DView::drawImage(oxImageInterface* image)
{
    QPainter* painter = mPrivate->mCurrentPainter;
    auto* qtImage = dynamic_cast<oxQTImage*>(image);
    if (!painter || !qtImage || !qtImage->getImage())
        return;
    const QImage& frame = *qtImage->getImage();
    painter->drawImage(QRect(viewportOrigin(mPrivate->mEngine), frame.size()), frame);
}

void ox3DView::drawText(int, int, const std::list<std::string>&) {}

bool ox3DView::screenShot(oxImage*& image)
{
    return screenShotInternal(image);
}

bool ox3DView::screenShot(const std::string& fileName)
{
    return screenShotInternal(fileName);
}

void ox3DView::setBackgroundBrush(const QBrush& brush, bool useChecker)
{
    mPrivate->mScene->mBackgroundBrush = useChecker ? ox3DViewPrivateScene::checkerBrush() : brush;
}

void ox3DView::setBackgroundBrushEnabled(bool enabled)
{
    mPrivate->mScene->mBackgroundBrushEnabled = enabled;
}

bool ox3DView::isBackgroundBrushEnabled() const
{
    return mPrivate->mScene->mBackgroundBrushEnabled;
}

float ox3DView::getElapsedMsBetweenTwoQtDraw() const
{
    return mPrivate->mScene->mAverageDrawInterval;
}

void* ox3DView::getBackgroundEventHandler()
{
    return static_cast<QObject*>(mPrivate.get());
}

} // namespace ox
