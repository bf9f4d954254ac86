#pragma once

#include <QtCore/QStringList>

#include <cstdint>

namespace kyd {

// Something to do once the document has been saved; the GUI defines the kinds.
struct PostSaveEventItem {
    int32_t kind = 0;
    QStringList texts;
};

} // namespace kyd
