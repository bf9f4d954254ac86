#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"
#include "kernel/renderer/kydScreenShotListener.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>

namespace kyd {

class oxDMIApplication;

// Captures the 3D view into an image file of the set size and background
// colour (the image export sets them, then triggers). The renderer draws and
// writes the file; the action locks the window and stops navigation, the
// material pulse and the simplification updates around it, and puts the
// background and the pulse back. GUI thread only; the application object is
// not owned.
class KYD_VIEWER_API ScreenshotAction : public kydAction, public kydScreenShotListener {
    Q_OBJECT
public:
    explicit ScreenshotAction(oxDMIApplication* app);

    void setScreenshotParameters(const QString& file, const QSize& size, const QColor& background);
    const QString& getOutputFile() const { return mOutputFile; }

    // Ends a capture the renderer completed through this listener: camera
    // input, navigation mode and the window come back.
    void onScreenShotDone(const char* path) override;

signals:
    void screenshotProcess(const QString& path);
    // Every trigger with a target file ends with this: success when the
    // picture was written, false when the capture was refused or failed.
    void screenshotFinished(const QString& file, bool success);

public slots:
    void onTriggered();
    // Ends a completed capture on the next turn of the event loop: the
    // renderer's default configuration and the simplification updates.
    void onScreenshotProcess(const QString& path);

private:
    oxDMIApplication* mApplication;
    QString mOutputFile;
    int mWidth = -1;
    int mHeight = -1;
    QColor mBackground;
    int mNavigationMode = -1;
};

} // namespace kyd
