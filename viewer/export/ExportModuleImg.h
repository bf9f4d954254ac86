#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/export/ExportAndPreviewManager.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtGui/QColor>

namespace kyd {

// The image tab: a picture of the 3D view written through the screenshot
// action at the size, background and super-sampling of the image export
// settings; the preview frames the view at the picture's ratio and shows its
// background. The toast waits for the action to tell whether the file was
// written. GUI thread only.
class KYD_VIEWER_API ExportModuleImg : public QObject, public ExportAndPreviewManager::ExportModule {
    Q_OBJECT
public:
    ExportModuleImg(oxDMIApplication* application, ExportAndPreviewManager* manager);
    ~ExportModuleImg() override;

    void deactivate() override;
    void startPreview() override;
    void applySettings() override;
    void exportTo(const QString& fileName, const QString& selectedFilter) override;
    QStringList getFileFilters() const override;

private slots:
    void onScreenshotFinished(const QString& fileName, bool success);

private:
    // The viewer's background, or the settings' own with the override.
    QColor pictureBackground() const;
    QColor viewerBackground() const;
    void setAspectRatio(float ratio);

    QMetaObject::Connection mPending;
    QString mPendingFile;
};

} // namespace kyd
