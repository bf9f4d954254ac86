#pragma once

#include "viewer/KydViewerApi.h"
#include "viewer/export/ExportAndPreviewManager.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>

namespace ox {
class oxProgressNotifier;
class oxScene;
} // namespace ox

namespace kyd {

class VectorGraphicsGenerator;

// The vector tab: the hidden-line drawing of the current view, computed by
// the vector graphics generator, written as SVG or DXF through the mesh
// drivers or, when the settings ask for an image, drawn at 300 dpi into a
// picture. The preview freezes the camera, hides the model and shows the
// drawing framed to the page. GUI thread only.
class KYD_VIEWER_API ExportModuleVec : public QObject, public ExportAndPreviewManager::ExportModule {
    Q_OBJECT
public:
    static constexpr float kImageDotsPerInch = 300.0f;

    ExportModuleVec(oxDMIApplication* application, ExportAndPreviewManager* manager);
    ~ExportModuleVec() override;

    // The generator the application keeps; not owned. Without one the module
    // exports nothing.
    void setGenerator(VectorGraphicsGenerator* generator);
    VectorGraphicsGenerator* getGenerator() const;

    void activate() override;
    void deactivate() override;
    void startPreview() override;
    void applySettings() override;
    void exportTo(const QString& fileName, const QString& selectedFilter) override;
    QStringList getFileFilters() const override;

    // Frames the 3D view at the page's ratio; 0 or less frees it.
    void setPreviewAspectRatio(float ratio);
    bool isPreviewActive() const { return mPreviewActive; }
    const QString& getTargetFileName() const { return mTargetFileName; }

public slots:
    void beginVecUpdate();
    void onVecUpdateDone(bool ok);

private:
    // The drawing as the vector drivers write it, with its page metadata.
    ox::oxScene* buildDrawingScene(bool withMetadata);
    bool writeVectorFile(bool ok);
    bool writeImage(bool ok);
    void copyViewCamera();
    float pageRatio() const;

    QString mTargetFileName;
    QPointer<VectorGraphicsGenerator> mGenerator;
    int mSavedNavigationMode = 2;
    bool mPreviewActive = false;
    std::unique_ptr<ox::oxProgressNotifier> mNotifier;
};

} // namespace kyd
