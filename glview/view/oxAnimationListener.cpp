/*
 * Passes each animation call-back on as a Qt signal with the same arguments, except that the state
 * travels as an int. The signal is emitted during the call-back itself.
 */
#include "glview/view/oxAnimationListener.h"

namespace ox {

oxAnimationListener::oxAnimationListener(QObject* parent) : QObject(parent) {}

oxAnimationListener::~oxAnimationListener() = default;

void oxAnimationListener::animationStateChanged(oxAnimationInterface::State state, oxAnimationInterface* animation)
{
    emit animationStateChangedSignal(int(state), animation);
}

void oxAnimationListener::frameChanged(unsigned int frame, oxAnimationInterface* animation)
{
    emit frameChangedSignal(frame, animation);
}

} // namespace ox
