#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include <QtCore/QString>

#include <cstdint>

namespace kyd {

// One instance a search accepted, with the attribute and the value the
// evaluation looked at last and the instance's states in the scene tree.
struct KYD_VIEWER_API SearchMatchEntry {
    QString name = QStringLiteral("<i> n/a</i>");
    // Null only in the results window's "No results" placeholder.
    oxDMInstanceId instance;
    QString attribute;
    QString value;
    // 0 shown, 1 hidden, 2 mixed.
    int32_t visibilityState = 0;
    // 0 not ghosted, 1 ghosted, 2 mixed.
    int32_t ghostState = 0;
};

} // namespace kyd
