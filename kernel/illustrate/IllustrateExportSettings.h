#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

namespace kyd {

class oxDMIApplication;

// The options of the four exports of the illustrate workflow: raster image,
// vector drawing, bill of materials and 3D geometry. Each group tells of
// its own changes, and only of real ones.
class KYD_KERNEL_API IllustrateExportSettings : public QObject {
    Q_OBJECT
public:
    struct KYD_KERNEL_API ImageExportSettings {
        int width = 1920;
        int height = 1080;
        QColor backgroundColor = QColor(200, 200, 200, 255);
        // 0 none, 1 "4X", 2 "8X", 3 "16X".
        int superSampling = 2;
        bool overrideBackground = false;
        bool operator!=(const ImageExportSettings& other) const;
    };

    // Sizes and widths in millimetres; the default page is A4 landscape.
    struct KYD_KERNEL_API SVGExportSettings {
        int canvasWidth = 297;
        int canvasHeight = 210;
        QColor salientEdgeColor = QColor(Qt::black);
        float salientEdgeWidth = 0.13f;
        QColor silhouetteEdgeColor = QColor(Qt::black);
        float silhouetteEdgeWidth = 0.2f;
        bool exportAsImage = false;
        void reset() { *this = SVGExportSettings(); }
        bool operator!=(const SVGExportSettings& other) const;
    };

    struct KYD_KERNEL_API BOMExportSettings {
        QString separator = QStringLiteral(",");
        QString decimalPoint = QStringLiteral(".");
        QString quote = QStringLiteral("\"");
        bool flag = false;
        // Metadata attributes exported as columns, in order.
        QStringList columns;
        bool operator!=(const BOMExportSettings& other) const;
    };

    IllustrateExportSettings();
    IllustrateExportSettings(const IllustrateExportSettings& other);
    // Copies the application pointer and every group; emits nothing.
    IllustrateExportSettings& operator=(const IllustrateExportSettings& other);
    ~IllustrateExportSettings() override;

    // Any group or the geometry setting differs.
    bool operator!=(const IllustrateExportSettings& other) const;

    const ImageExportSettings& getImageExportSettings() const { return mImage; }
    const SVGExportSettings& getSVGExportSettings() const { return mSVG; }
    const BOMExportSettings& getBOMExportSettings() const { return mBOM; }
    // 0 full geometry; -r a simplification ratio of r percent; n a target of n triangles.
    int getGeometryExportSettings() const { return mGeometry; }
    void setImageExportSettings(const ImageExportSettings& settings);
    void setSVGExportSettings(const SVGExportSettings& settings);
    void setBOMExportSettings(const BOMExportSettings& settings);
    void setGeometryExportSettings(int setting);

    oxDMIApplication* getApplication() const { return mApplication; }
    void setApplication(oxDMIApplication* application) { mApplication = application; }

    // Every field, the application pointer included; no signal.
    void swap(IllustrateExportSettings& other);

signals:
    void imageExportSettingsChanged();
    void svgExportSettingsChanged();
    void bomExportSettingsChanged();
    void geometryExportSettingsChanged();

private:
    oxDMIApplication* mApplication = nullptr;
    ImageExportSettings mImage;
    SVGExportSettings mSVG;
    BOMExportSettings mBOM;
    int mGeometry = 0;
};

} // namespace kyd
