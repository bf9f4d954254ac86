#pragma once

#include "glview/oxGlViewApi.h"

#include "scenegraph/animation/oxCoreAnimationListener.h"

#include <QtCore/QObject>

namespace ox {

// Re-emits an animation manager's call-backs as Qt signals. Installing it on
// a manager, and removing it, is its user's business.
class OX_GLVIEW_API oxAnimationListener : public QObject, public oxCoreAnimationListener {
    Q_OBJECT
public:
    explicit oxAnimationListener(QObject* parent = nullptr);
    ~oxAnimationListener() override;

    void animationStateChanged(oxAnimationInterface::State state, oxAnimationInterface* animation) override;
    void frameChanged(unsigned int frame, oxAnimationInterface* animation) override;

signals:
    void animationStateChangedSignal(int state, ox::oxAnimationInterface* animation);
    void frameChangedSignal(uint frame, ox::oxAnimationInterface* animation);
};

} // namespace ox
