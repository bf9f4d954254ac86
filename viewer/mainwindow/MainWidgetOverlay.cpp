// The loading indicator and the toasts over the 3D window.

#include "viewer/mainwindow/MainWidget.h"

#include "viewer/mainwindow/Q3DWnd.h"

#include "system/oxLog.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickWidgets/QQuickWidget>
#include <QtWidgets/QGraphicsProxyWidget>
#include <QtWidgets/QGraphicsScene>

#include <memory>

namespace kyd {

namespace {

constexpr const char* kOverlayFile = ":/qml/qml/mainQML.qml";
// By its address rather than its text: the engine then takes the byte code
// compiled with the library instead of compiling the text.
constexpr const char* kOverlayUrl = "qrc:/qml/qml/mainQML.qml";
constexpr const char* kUnableToLoad = " Unable to load main QML item";
// Set on the layer's proxy while it waits for the overlay's next image.
constexpr const char* kLeavingProperty = "leavesTheViewOnceEmpty";

void logOverlay(ox::oxLogType type, const QString& text)
{
    if (ox::oxLog::msInstance)
        ox::oxLogObject(type, "", ox::oxLog::msInstance, nullptr) << text.toStdString();
}

// Laid over every frame, the layer costs each paint a blend of its image
// over the whole view, 2 to 3 ms on llvmpipe, even when that image is fully
// transparent. Once the overlay has drawn itself again and holds nothing, it
// leaves the view; the next loading or toast brings it back with that empty
// image, never with the one drawn before it.
void leaveViewOnceEmpty(QGraphicsProxyWidget* proxy, QQuickWidget* widget, QObject* loading, QObject* toast)
{
    if (!proxy || !widget || !loading || !toast || !proxy->isVisible() || proxy->property(kLeavingProperty).toBool())
        return;
    proxy->setProperty(kLeavingProperty, true);
    // The items go before the widget when the overlay is destroyed, and its
    // last image is drawn without them.
    const QPointer<QObject> shown(loading);
    const QPointer<QObject> toasts(toast);
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(widget->quickWindow(), &QQuickWindow::afterRendering, proxy,
                                   [proxy, shown, toasts, connection] {
                                       QObject::disconnect(*connection);
                                       proxy->setProperty(kLeavingProperty, false);
                                       if (shown && toasts && !shown->property("visible").toBool() &&
                                           !toasts->property("holdsAnything").toBool())
                                           proxy->setVisible(false);
                                   });
}

} // namespace

void MainWidget::loadQmlOverlay()
{
    if (!m3DWnd || mQmlRoot)
        return;
    if (!QFile::exists(QString::fromLatin1(kOverlayFile))) {
        logOverlay(ox::oxLogType::CRITICAL, QString::fromLatin1(kUnableToLoad));
        return;
    }
    // The overlay is painted into an image that the scene draws over the
    // frame: the software scene graph renders it without a context of its own.
    if (QQuickWindow::sceneGraphBackend() != QStringLiteral("software"))
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    mQmlEngine = new QQmlEngine(this);
    QQmlComponent component(mQmlEngine);
    component.loadUrl(QUrl(QString::fromLatin1(kOverlayUrl)));
    if (component.isLoading()) {
        QEventLoop loop;
        connect(&component, &QQmlComponent::statusChanged, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QObject* root = component.isReady() ? component.create() : nullptr;
    mQmlRoot = qobject_cast<QQuickItem*>(root);
    if (!mQmlRoot) {
        for (const QQmlError& error : component.errors())
            logOverlay(ox::oxLogType::DEBUG, QStringLiteral("Error %1: %2").arg(error.line()).arg(error.description()));
        logOverlay(ox::oxLogType::CRITICAL, QString::fromLatin1(kUnableToLoad));
        delete root;
        return;
    }

    mQmlWidget = new QQuickWidget(mQmlEngine, nullptr);
    mQmlWidget->setAttribute(Qt::WA_TranslucentBackground);
    mQmlWidget->setClearColor(Qt::transparent);
    mQmlRoot->setParentItem(mQmlWidget->quickWindow()->contentItem());
    mQmlRoot->setParent(mQmlWidget);
    mQmlProxy = m3DWnd->scene()->addWidget(mQmlWidget);
    mQmlProxy->setZValue(1);
    mQmlProxy->setProperty(ox::ox3DView::kPassThroughProperty, true);
    mQmlProxy->setPos(0, 0);
    // Until it has something to show, the layer would only be painted fully
    // transparent over every frame, and it would hold the software scene
    // graph's image and the paint engine's texture of it all the same.
    mQmlProxy->setVisible(false);

    if (QObject* loading = getQmlLoading())
        connect(loading, SIGNAL(cancelled()), this, SIGNAL(cancelled()));
    mQmlRoot->setProperty("isBetaMode", false);
    onSceneRectChanged(m3DWnd->scene()->sceneRect());
}

void MainWidget::destroyQmlOverlay()
{
    if (mToastReceiver) {
        if (QObject* toast = getQmlToast())
            disconnect(toast, SIGNAL(toastsButtonClicked()), mToastReceiver, mToastMember);
        mToastReceiver = nullptr;
        mToastMember = nullptr;
    }
    if (mQmlWidget) {
        // Qt 5's software scene graph keeps a texture, and with it a copy of the
        // pixels, for every image it has drawn, and stopping its render context
        // frees none of them: a texture goes only at a synchronisation after its
        // image has left Qt Quick's pixmap cache. So the items go first, their
        // released images are purged from the cache, and one more frame is
        // synchronised while the widget's render control still exists.
        delete mQmlRoot;
        mQmlRoot = nullptr;
        mQmlWidget->quickWindow()->releaseResources();
        (void)mQmlWidget->grabFramebuffer();
    }
    if (mQmlProxy && m3DWnd)
        m3DWnd->scene()->removeItem(mQmlProxy);
    // The proxy owns the widget; the engine goes last, once nothing it
    // evaluates bindings for is left.
    delete mQmlProxy;
    mQmlProxy = nullptr;
    mQmlWidget = nullptr;
    mQmlRoot = nullptr;
    delete mQmlEngine;
    mQmlEngine = nullptr;
}

QObject* MainWidget::getQmlLoading() const
{
    return mQmlRoot ? mQmlRoot->property("loading").value<QObject*>() : nullptr;
}

QObject* MainWidget::getQmlToast() const
{
    return mQmlRoot ? mQmlRoot->property("toastMessage").value<QObject*>() : nullptr;
}

void MainWidget::onSceneRectChanged(const QRectF& rect)
{
    if (!mQmlRoot)
        return;
    mQmlRoot->setSize(rect.size());
    if (mQmlWidget)
        mQmlWidget->resize(rect.size().toSize());
    if (mQmlProxy)
        mQmlProxy->setGeometry(QRectF(rect.topLeft(), rect.size()));
}

void MainWidget::composeQmlOverlay()
{
    if (mQmlProxy && !mQmlProxy->isVisible())
        mQmlProxy->setVisible(true);
}

void MainWidget::setLoadingVisible(bool visible, bool cancellable)
{
    if (visible)
        composeQmlOverlay();
    if (QObject* loading = getQmlLoading()) {
        loading->setProperty("visible", visible);
        loading->setProperty("cancellable", cancellable);
    }
    if (!visible)
        leaveViewOnceEmpty(mQmlProxy, mQmlWidget, getQmlLoading(), getQmlToast());
}

bool MainWidget::isLoadingShown() const
{
    const QObject* loading = getQmlLoading();
    return loading && loading->property("visible").toBool();
}

void MainWidget::setProgress(float value)
{
    if (QObject* loading = getQmlLoading())
        loading->setProperty("progress", double(value));
}

void MainWidget::showToastMessage(const QString& text, const QString& buttonText, QObject* receiver,
                                  const char* slot, int durationMs, unsigned int priority, bool specialTheme)
{
    if (!text.isEmpty())
        emit toastRequested(text, durationMs);
    QObject* toast = getQmlToast();
    if (!toast || (priority < mToastPriority && !text.isEmpty()))
        return;
    // A stale button must never call the receiver of an earlier toast.
    if (mToastReceiver) {
        disconnect(toast, SIGNAL(toastsButtonClicked()), mToastReceiver, mToastMember);
        mToastReceiver = nullptr;
        mToastMember = nullptr;
    }
    if (text.isEmpty()) {
        QMetaObject::invokeMethod(toast, "clearToastMessage");
        mToastPriority = 0;
        return;
    }
    composeQmlOverlay();
    toast->setProperty("specialTheme", specialTheme);
    QMetaObject::invokeMethod(toast, "pushToastMessage", Q_ARG(QVariant, text), Q_ARG(QVariant, buttonText),
                              Q_ARG(QVariant, durationMs), Q_ARG(QVariant, false));
    if (receiver && slot) {
        connect(toast, SIGNAL(toastsButtonClicked()), receiver, slot);
        mToastReceiver = receiver;
        mToastMember = slot;
    }
    mToastPriority = priority;
}

} // namespace kyd
