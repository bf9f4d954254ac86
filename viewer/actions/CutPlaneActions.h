#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/application/kydAction.h"
#include "kernel/cutplanes/CutPlaneObject.h"

#include "platform/wm4/Wm4Matrix3.h"
#include "platform/wm4/Wm4Vector3.h"

class QMenu;

namespace kyd {

class CutPlaneManager;
class oxDMIApplication;

// The user commands on one cut plane. The menus that show them store the
// plane they are about first; a plane that is gone makes them do nothing.
// Every change the user can take back goes onto the undo stack.
class KYD_VIEWER_API CutPlaneActionBase : public kydAction {
    Q_OBJECT
public:
    oxDMIApplication* getApplication() const { return mApplication; }
    CutPlaneId getCutPlaneId() const { return mCutPlaneId; }

protected:
    CutPlaneActionBase(oxDMIApplication* application, const QString& name, const QString& text);
    // The manager of the active view's planes, as the renderer hands it out;
    // null before the document controller made it.
    CutPlaneManager* manager() const;

    oxDMIApplication* mApplication;
    CutPlaneId mCutPlaneId = 0;
};

class KYD_VIEWER_API SelectIncludedCutPlaneGeometryAction : public CutPlaneActionBase {
    Q_OBJECT
public:
    explicit SelectIncludedCutPlaneGeometryAction(oxDMIApplication* application);
    void setCutPlaneId(const CutPlaneId& id) { mCutPlaneId = id; }
public slots:
    void onTriggered();
};

class KYD_VIEWER_API SelectExcludedCutPlaneGeometryAction : public CutPlaneActionBase {
    Q_OBJECT
public:
    explicit SelectExcludedCutPlaneGeometryAction(oxDMIApplication* application);
    void setCutPlaneId(const CutPlaneId& id) { mCutPlaneId = id; }
public slots:
    void onTriggered();
};

class KYD_VIEWER_API SetActiveCutPlaneAction : public CutPlaneActionBase {
    Q_OBJECT
public:
    explicit SetActiveCutPlaneAction(oxDMIApplication* application);
    // Text and icon name what a trigger will do.
    void setCutPlaneState(const CutPlaneId& id, bool active);
    bool getTargetState() const { return mTarget; }
public slots:
    void onTriggered();

private:
    bool mTarget = false;
};

// Grouping is applied directly: it is not an undo step.
class KYD_VIEWER_API GroupCutPlaneAction : public CutPlaneActionBase {
    Q_OBJECT
public:
    explicit GroupCutPlaneAction(oxDMIApplication* application);
    void setCutPlaneId(const CutPlaneId& id) { mCutPlaneId = id; }
public slots:
    void onTriggered();
};

class KYD_VIEWER_API DeleteCutPlaneAction : public CutPlaneActionBase {
    Q_OBJECT
public:
    explicit DeleteCutPlaneAction(oxDMIApplication* application);
    void setCutPlaneId(const CutPlaneId& id) { mCutPlaneId = id; }
public slots:
    void onTriggered();
};

class KYD_VIEWER_API SnapCutPlaneAction : public CutPlaneActionBase {
    Q_OBJECT
public:
    explicit SnapCutPlaneAction(oxDMIApplication* application);
    void setCutPlane(const CutPlaneId& id, bool useManipulatorFrame);
public slots:
    void onTriggered();

private:
    bool mUseManipulatorFrame = false;
};

// Made fresh for each menu entry, never registered.
class KYD_VIEWER_API SetCutPlaneNormalAction : public CutPlaneActionBase {
    Q_OBJECT
public:
    explicit SetCutPlaneNormalAction(oxDMIApplication* application);
    void setRotation(const CutPlaneId& id, const Wm4::Matrix3<float>& rotation, const QString& label);
    // The shortest turn of the X axis onto the unit normal; -X gives the
    // half turn about Z.
    void setNormal(const CutPlaneId& id, const Wm4::Vector3<float>& normal, const QString& label);
    const Wm4::Matrix3<float>& getRotation() const { return mRotation; }
public slots:
    void onTriggered();

private:
    Wm4::Matrix3<float> mRotation = Wm4::Matrix3<float>(true);
};

// Turns the plane half a turn about an axis lying in its first scene
// plane, so that its normal reverses while the orientation stays a rotation;
// a second flip restores it. Boxes have no side to flip.
class KYD_VIEWER_API FlipCutPlaneAction : public CutPlaneActionBase {
    Q_OBJECT
public:
    explicit FlipCutPlaneAction(oxDMIApplication* application);
    void setCutPlaneId(const CutPlaneId& id) { mCutPlaneId = id; }
public slots:
    void onTriggered();
};

// Asks for the kind in a popup menu, then creates the plane at the
// selection, or at the model's centre when nothing is selected.
class KYD_VIEWER_API CreateCutPlaneAction : public CutPlaneActionBase {
    Q_OBJECT
public:
    explicit CreateCutPlaneAction(oxDMIApplication* application);
public slots:
    void onTriggered();
};

// Where a new cut plane of a kind stands: at the selection's centre in the
// manipulator's frame, or else at the middle of the whole model. A box starts
// around the bounds of the selection, else of the whole model, a little
// wider; every other kind keeps the unit size.
struct NewCutPlaneFrame {
    Wm4::Vector3<float> origin;
    Wm4::Matrix3<float> orientation;
    Wm4::Vector3<float> extent;
};
KYD_VIEWER_API NewCutPlaneFrame newCutPlaneFrame(oxDMIApplication& application, const CutPlaneType& kind);

// The menu of one plane of the active view, parentless: the caller shows
// and deletes it. Null without an application.
KYD_VIEWER_API QMenu* createCutPlaneContextMenu(oxDMIApplication* application, const CutPlaneId& id,
                                                const CutPlaneType& kind, bool withDelete);

} // namespace kyd
