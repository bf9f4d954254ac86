#pragma once

#include "viewer/KydViewerApi.h"

// moc reads only the classes: it does not parse the C++20 library headers below.
#ifndef Q_MOC_RUN
#include "manipulation/ox3DManipulatorMotionListener.h"

#include "scenegraph/core/oxPointer.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector3.h"
#endif

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtWidgets/QGraphicsTextItem>

#include <vector>

namespace ox {
class oxLine;
class oxNode;
} // namespace ox

namespace kyd {

class ViewerApp;
class oxDMIApplication;

// The visual aids of a manipulator drag: the dragged axis out to the view's
// borders, the displacement of a translation or scale, the swept angle of a
// rotation, and a label with the distance, angle or factor. It also hides
// the handles that do not take part in the drag. It follows the
// manipulator alone, so it shows for cut planes and the pivot marker too.
// GUI thread only.
class KYD_VIEWER_API TransformationHelper : public QObject, public ox::ox3DManipulatorMotionListener {
    Q_OBJECT
public:
    // The display modes: the manipulator's kinds; None shows nothing.
    enum DisplayMode : int { Translate = 0, Rotate = 1, Scale = 2, Hidden = 3, None = 4 };
    static constexpr int kArcVertices = 32;

    explicit TransformationHelper(ViewerApp* controller);
    ~TransformationHelper() override;

    int getDisplayMode() const { return mDisplayMode; }
    void setDisplayMode(int mode);
    void clearGuides();
    // Line 0 toward -axis, line 1 toward +axis, both from centre to the
    // view's borders (the far plane when no border is met).
    void updateAxisGuides(const Wm4::Vector3<float>& centre, const Wm4::Vector3<float>& axis,
                          const Wm4::ColorRGB& colour);
    void updateLabel();
    // Under the mouse cursor, on the plane through the manipulator's centre
    // across the dragged axis.
    bool pickOnAxisPlane(Wm4::Vector3<float>& out);
    void setLabelText(const QString& text);
    void setLabelPos(const QPointF& position);
    void setLabelVisible(bool visible);

    const std::vector<ox::oxPointer<ox::oxLine>>& getGuides() const { return mGuides; }
    QGraphicsTextItem* getLabel() const { return mLabel; }
    QGraphicsTextItem* getLabelShadow() const { return mShadow; }
    const Wm4::Vector3<float>& getStartPoint() const { return mStart; }
    const Wm4::Vector3<float>& getCurrentPoint() const { return mCurrent; }

    void on3DManipulatorMoved(ox::oxGizmoNode* node) override;
    void onTranslateManipulatorStart() override;
    void onTranslateManipulatorEnd(const ox::oxGenericTransformation<float>& translation) override;
    void onRotateManipulatorStart() override;
    void onRotateManipulatorEnd(const ox::oxGenericTransformation<float>& rotation) override;
    void onScaleManipulatorStart() override;
    void onScaleManipulatorEnd(const ox::oxGenericTransformation<float>& scaling) override;

private:
    ox::oxNode* helperRoot() const;
    void attachGuide(ox::oxLine* line);
    void setHelperShown(bool shown);
    void setSegment(size_t index, const Wm4::Vector3<float>& from, const Wm4::Vector3<float>& to);
    void endDrag(int gizmoMode);
    // The swept angle of a rotation, snapped to 5 degrees, with the unit
    // vectors and radius that draw it; false without a centre.
    struct Sweep {
        Wm4::Vector3<float> u;
        Wm4::Vector3<float> n;
        float radius = 0.0f;
        float angle = 0.0f;
    };
    Sweep sweep() const;
    Wm4::Vector3<float> draggedAxis() const;
    void placeLabel(const QPointF& anchor, const QPointF& direction, float spread);

    ViewerApp* mController;
    oxDMIApplication* mApplication;
    // The scene deletes its items when it goes first.
    QPointer<QGraphicsTextItem> mLabel;
    QPointer<QGraphicsTextItem> mShadow;
    std::vector<ox::oxPointer<ox::oxLine>> mGuides;
    Wm4::Vector3<float> mStart{0.0f, 0.0f, 0.0f};
    Wm4::Vector3<float> mCurrent{0.0f, 0.0f, 0.0f};
    int mDisplayMode = None;
};

} // namespace kyd
