#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAppEventListener.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {
class oxCamera;
class oxTriMesh;
class oxProgressNotifier;
class oxScene;
class oxVectorialMetadata;
} // namespace ox

namespace ctr {
class SVGExporter;
struct GeometricFeatures;
} // namespace ctr

namespace kyd {

class CutPlaneManager;
class ProgressNotifierFrameUpdater;
class ViewerApp;
class oxDMIApplication;
struct VectorGraphicsGeneratorPrivate;

// The hidden-line drawing of a view: copies of the model's meshes, cut by the
// active cut planes and closed by their section faces, go to the features
// worker; the lines it returns are kept, shown in the 3D view while the
// vector preview runs (widths converted from page millimetres to pixels),
// written as SVG, or handed over as a scene for the vector drivers.
// GUI thread only.
class KYD_VIEWER_API VectorGraphicsGenerator : public QObject, public kydAppEventListener {
    Q_OBJECT
public:
    enum UpdateResult : int { FeaturesUpToDate = 0, ComputationStarted = 1, WorkerBusy = 2 };

    explicit VectorGraphicsGenerator(ViewerApp* controller);
    // The cut planes come from the manager given, else from the renderer's.
    VectorGraphicsGenerator(oxDMIApplication* application, CutPlaneManager* cutPlanes);
    // Waits for a computation under way.
    ~VectorGraphicsGenerator() override;

    // featuresReady follows a start only.
    int updateFeatures();
    void setPageSize(uint32_t widthMM, uint32_t heightMM);
    uint32_t getPageWidth() const;
    uint32_t getPageHeight() const;
    void setLineColor(const std::string& style, const Wm4::ColorRGB& colour);
    void setLineWidth(const std::string& style, float widthMM);
    void applyLineStyles();
    void setPreviewVisible(bool visible);
    // False without features computed yet, or when the file cannot be written.
    [[nodiscard]] bool writeSVG(const QString& fileName);
    [[nodiscard]] bool writeSVG(const std::string& utf8FileName);
    // The visible lines as polylines; the caller owns the scene.
    ox::oxScene* createFeatureScene() const;
    ox::oxScene* styleAndCreateFeatureScene();
    void fillVectorialMetadata(ox::oxVectorialMetadata& metadata) const;

    ox::oxCamera& getCamera();
    ProgressNotifierFrameUpdater* getProgressUpdater() const;
    ox::oxProgressNotifier& getProgressNotifier() const;
    ctr::SVGExporter& editSVGExporter();
    const std::vector<ctr::GeometricFeatures>& getFeatures() const;
    // Screen pixels per page millimetre of the preview lines.
    float getLineScale() const;
    // The meshes of the last collection, in walk order, section faces last.
    std::vector<const ox::oxTriMesh*> getCollectedMeshes() const;
    bool isIdle() const;
    // True at once when idle.
    bool waitIfBusy();

    void onAppEvent(kydAppEvent event) override;

signals:
    void featuresReady(bool ok);

public slots:
    void onFeaturesComputationTerminated();

private:
    std::unique_ptr<VectorGraphicsGeneratorPrivate> d;
};

} // namespace kyd
