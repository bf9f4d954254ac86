/*
 * Shows an engine's output in a single inner widget that fills the view, and swaps that widget
 * when OpenGL support is switched. The engine pointer is held twice, in Private and in the inner
 * widget, so setEngine and setOpenGLSupport both have to keep the copies equal and give the engine
 * the inner widget's size. Redraw requests go to the inner widget, not to the view itself. The
 * screenshot methods need an engine and OpenGL support, and make the context current before they
 * start.
 */
#include "glview/view/ox3DViewLight.h"

#include "glview/image/oxQTImage.h"
#include "glview/view/detail/ox3DViewLightWidgets.h"
#include "glview/view/detail/oxConsolasFont.h"

#include "scenegraph/engine/oxEngineInterface.h"

#include "platform/wm4/Wm4Vector2.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>

#include <iostream>

namespace ox {

// Once constructed, the view has exactly one of the two widgets, and openGLWidget is the one set
// when openGLSupport is true. The widgets are children of the view; the engine is not owned.
struct ox3DViewLight::Private {
    oxEngineInterface* engine = nullptr;
    ox3DViewLightSoftWidget* softWidget = nullptr;
    ox3DViewLightOpenGLWidget* openGLWidget = nullptr;
    bool openGLSupport = false;
};

namespace {

void fillWith(QWidget* view, QWidget* inner)
{
    // The old layout goes first: a widget takes a new layout only without one.
    delete view->layout();
    auto* layout = new QGridLayout;
    // Without margins the inner widget covers the whole view.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(inner, 0, 0);
    // Also makes the inner widget a child of the view, which then deletes it.
    view->setLayout(layout);
}

void resizeTo(oxEngineInterface* engine, const QWidget* widget)
{
    engine->resizeContext(Wm4::Vector2<int>(widget->width(), widget->height()));
}

} // namespace

ox3DViewLight::ox3DViewLight(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mPrivate(std::make_unique<Private>())
{
    mPrivate->softWidget = new ox3DViewLightSoftWidget(this, this);
    mPrivate->softWidget->setFocusPolicy(Qt::WheelFocus);
    fillWith(this, mPrivate->softWidget);
}

// Defined here because unique_ptr needs the complete Private to delete it.
ox3DViewLight::~ox3DViewLight() = default;

QWidget* ox3DViewLight::innerWidget() const
{
    if (mPrivate->openGLWidget)
        return mPrivate->openGLWidget;
    return mPrivate->softWidget;
}

// A call that does not change the state returns at once, so a new format has no effect while
// OpenGL support is already on.
void ox3DViewLight::setOpenGLSupport(bool enable, const QGLFormat& format)
{
    if (enable == mPrivate->openGLSupport)
        return;
    QWidget* old = innerWidget();
    old->setParent(nullptr);
    delete old;
    // Both pointers are cleared along with the deleted widget, so innerWidget cannot return it
    // while the new one is being built.
    mPrivate->softWidget = nullptr;
    mPrivate->openGLWidget = nullptr;
    mPrivate->openGLSupport = enable;
    QWidget* inner = nullptr;
    if (enable) {
        mPrivate->openGLWidget = new ox3DViewLightOpenGLWidget(this, format, this);
        mPrivate->openGLWidget->setAutoFillBackground(false);
        mPrivate->openGLWidget->mEngine = mPrivate->engine;
        inner = mPrivate->openGLWidget;
    } else {
        mPrivate->softWidget = new ox3DViewLightSoftWidget(this, this);
        mPrivate->softWidget->mEngine = mPrivate->engine;
        inner = mPrivate->softWidget;
    }
    inner->setFocusPolicy(Qt::WheelFocus);
    fillWith(this, inner);
    if (mPrivate->engine) {
        // The layout places the new widget at the view's size.
        inner->resize(size());
        resizeTo(mPrivate->engine, inner);
    }
}

bool ox3DViewLight::getOpenGLFormat(QGLFormat& format)
{
    if (!mPrivate->openGLSupport || !mPrivate->openGLWidget)
        return false;
    format = mPrivate->openGLWidget->format();
    return true;
}

bool ox3DViewLight::isOpenGLSupport() const
{
    return mPrivate->openGLSupport;
}

void ox3DViewLight::makeCurrent()
{
    if (mPrivate->openGLSupport && mPrivate->openGLWidget)
        mPrivate->openGLWidget->makeCurrent();
}

void ox3DViewLight::makeQGlContextCurrent()
{
    mPrivate->openGLWidget->makeCurrent();
}

// Paints at once, unlike redraw, which only schedules a paint. An OpenGL widget must exist.
void ox3DViewLight::paintQGL()
{
    mPrivate->openGLWidget->repaint();
}

// The previous engine is called here, so it must still exist when it is replaced or detached with
// null.
void ox3DViewLight::setEngine(oxEngineInterface* engine)
{
    if (mPrivate->engine)
        mPrivate->engine->setView(nullptr);
    mPrivate->engine = engine;
    if (engine) {
        engine->setView(this);
        resizeTo(engine, this);
        if (engine->needOpenGL() && !mPrivate->openGLSupport)
            std::cout << "You should call setOpenGLSupport before using an OpenGl engine !" << std::endl;
    }
    if (mPrivate->openGLWidget)
        mPrivate->openGLWidget->mEngine = engine;
    if (mPrivate->softWidget)
        mPrivate->softWidget->mEngine = engine;
    // Sized again because the inner widget is what the engine fills, and its size can differ from
    // the view's until the layout has run. The last size given counts.
    if (engine)
        resizeTo(engine, innerWidget());
}

oxEngineInterface* ox3DViewLight::getEngine()
{
    return mPrivate->engine;
}

const oxEngineInterface* ox3DViewLight::getEngine() const
{
    return mPrivate->engine;
}

void ox3DViewLight::redraw()
{
    innerWidget()->update();
}

// Hides QWidget::update, which would schedule a paint of the view and not of the inner widget.
void ox3DViewLight::update()
{
    innerWidget()->update();
}

// Hides QWidget::isVisible and tests less: a view that is hidden but not minimised still counts as
// visible.
bool ox3DViewLight::isVisible() const
{
    return !isMinimized();
}

void ox3DViewLight::drawImage(oxImageInterface* image)
{
    auto* qtImage = dynamic_cast<oxQTImage*>(image);
    if (!qtImage || !qtImage->getImage())
        return;
    QPainter painter(this);
    painter.drawImage(QRect(QPoint(0, 0), qtImage->getImage()->size()), *qtImage->getImage());
}

void ox3DViewLight::drawText(int x, int y, const std::list<std::string>& lines)
{
    QPainter painter(innerWidget());
    QFont font = detail::consolasFont();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int i = 0;
    // All black lines are drawn before the first white one, so no shadow covers the text of a
    // neighbouring line. With y = 20 the third line has its black baseline at 50 and its white one
    // at 48.
    for (const std::string& line : lines)
        painter.drawText(x, y + 15 * i++, QString::fromStdString(line));
    painter.setPen(Qt::white);
    i = 0;
    for (const std::string& line : lines)
        painter.drawText(x - 2, y - 2 + 15 * i++, QString::fromStdString(line));
    painter.end();
}

bool ox3DViewLight::screenShot(oxImage*& image)
{
    if (!mPrivate->engine || !mPrivate->openGLSupport)
        return false;
    // The test above guarantees the OpenGL widget, which this call uses without checking.
    makeQGlContextCurrent();
    return screenShotInternal(image);
}

bool ox3DViewLight::screenShot(const std::string& fileName)
{
    if (!mPrivate->engine || !mPrivate->openGLSupport)
        return false;
    makeQGlContextCurrent();
    return screenShotInternal(fileName);
}

void* ox3DViewLight::getBackgroundEventHandler()
{
    // The cast comes before the conversion to void*: with several base classes the addresses may
    // differ, and a user of the pointer casts it back to QObject*.
    return static_cast<QObject*>(this);
}

} // namespace ox
