#pragma once

#include "kernel/kydKernelApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

// moc reads only the class: it does not parse the C++20 library headers below.
#ifndef Q_MOC_RUN
#include "measure/features/oxSingleFeature.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4Vector3.h"
#endif

#include <cstdint>
#include <map>
#include <vector>

class QPoint;

namespace ox {
class oxEdgeFeaturesData;
class oxMeasureCache;
class oxNode;
class oxSpatial;
} // namespace ox

namespace kyd {

class oxDMIApplication;

// The geometric features the measuring and transformation tools work on:
// extracts the edge features (points, straight edges, arcs) of chosen
// instances through the measure cache, shows their lines, highlights the
// feature under the mouse and keeps the features the user picked.
//
// It fills three slots of the renderer's "Features" node: 0 one child per
// processed instance (its feature lines), 1 the highlighted feature, 2 the
// selected features. GUI thread only; the measure cache delivers its results
// there.
class KYD_KERNEL_API FeatureManager : public QObject {
    Q_OBJECT
public:
    struct SelectedFeature {
        ox::oxPointer<ox::oxSingleFeature> feature;
        oxDMInstanceId instanceId;
    };
    // The surface the pick pass found under the cursor, in world space.
    struct VisibleSurface {
        Wm4::Vector3<float> point;
        Wm4::Vector3<float> normal;
    };

    FeatureManager(oxDMIApplication* application, QObject* parent = nullptr);
    ~FeatureManager() override;

    // Requests the edge features of the instances and makes their whole
    // geometries the selected features.
    void processGeometry(const std::vector<oxDMInstanceId>& ids);
    // Back to the state after construction; pending requests are cancelled.
    void clearAll();
    // The feature under a view position (y downward) becomes the only
    // selected one; false, keeping the selection, when there is none. Only
    // what the visible surface at the cursor leaves in sight counts; null
    // when the cursor is over the background.
    bool pickAt(const QPoint& position, const VisibleSurface* visible);
    // The feature under the cursor is highlighted, as pickAt would take it.
    // A held button clears the highlight: the user is dragging, not aiming.
    void onMouseMove(const QFlags<Qt::MouseButton>& buttons, int x, int y, const VisibleSurface* visible);
    // Whether a pointer position can meet a feature at all: the view asks
    // the pick pass what is visible there only then.
    bool hasPickableFeatures() const;
    // A picked surface point of an instance becomes the only selected feature.
    void updateFeatureToPoint(oxDMInstanceId id, const Wm4::Vector3<float>& worldPosition,
                              const Wm4::Vector3<float>& worldNormal);

    const std::vector<SelectedFeature>& getSelectedFeatures() const { return mSelectedFeatures; }
    const std::vector<oxDMInstanceId>& getProcessGeometryIds() const { return mProcessGeometryIds; }

signals:
    void selectedFeatureChanged();
    // When the last pending request of a processing has been answered, or at
    // the end of processGeometry when the cache could queue none.
    void processingFinished();

public slots:
    void onFeatureProcessed(uint32_t requestId);

protected:
    void computeInstanceFeature(oxDMInstanceId id);
    void selecteInstanceIds(const std::vector<oxDMInstanceId>& ids);
    // The nearest feature over all processed instances in front of the
    // visible surface.
    bool getFeatureAt(int x, int y, const VisibleSurface* visible, int& instanceIndex, uint32_t& featureIndex) const;
    void highlightFeature(int instanceIndex, uint32_t featureIndex);
    void clearHighlightedFeature();
    void selectFeature(int instanceIndex, uint32_t featureIndex);
    void addSelectedFeature(ox::oxSingleFeature* feature, oxDMInstanceId id);
    void clearSelectedFeature();
    void cancelRequests();

private:
    enum Slot : int { LinesSlot = 0, HighlightSlot = 1, SelectionSlot = 2, SlotCount = 3 };
    struct PendingRequest {
        oxDMInstanceId instanceId;
        bool edges = false;
    };

    void computeSpatialFeature(const ox::oxSpatial* object, oxDMInstanceId id);
    // Null for an instance without scene object; reports ids past the table.
    ox::oxSpatial* instanceObject(oxDMInstanceId id, bool& pastTable) const;
    void recordRequest(uint32_t requestId, oxDMInstanceId id, bool edges);
    ox::oxNode* slotNode(int slot) const;
    void applyEdgeResult(oxDMInstanceId id, bool& found);

    oxDMIApplication* mApplication;
    // Held here too: the renderer may go first at shut-down.
    ox::oxPointer<ox::oxNode> mDisplayNode;
    QPointer<ox::oxMeasureCache> mMeasureCache;
    const ox::oxEdgeFeaturesData* mHighlightData = nullptr;
    uint32_t mHighlightIndex = 0xFFFFFFFFu;
    bool mHighlightShown = false;
    ox::oxPointer<ox::oxSingleFeature> mHighlightedFeature;
    std::vector<oxDMInstanceId> mProcessedIds;
    std::vector<oxDMInstanceId> mProcessGeometryIds;
    std::map<uint32_t, PendingRequest> mPending;
    std::vector<ox::oxPointer<ox::oxEdgeFeaturesData>> mEdgeData;
    std::vector<SelectedFeature> mSelectedFeatures;
};

} // namespace kyd
