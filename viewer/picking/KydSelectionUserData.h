#pragma once

#include "kernel/application/KydPickingListener.h"

#include <QtCore/Qt>

namespace kyd {

// A selection pick remembers the modifiers of its gesture, which decide how
// the picked ids combine with the selection.
class KydSelectionUserData : public KydPickingBasicUserData {
public:
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

} // namespace kyd
