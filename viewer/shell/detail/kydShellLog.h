#pragma once

#include "system/oxLog.h"

#include <QtCore/QCoreApplication>

namespace kyd::detail {

// The start and end of a shell step: a DEBUG record without category, in the
// user's language (context "Logs").
inline void logShellStep(const char* text)
{
    ox::oxLogObject(ox::oxLogType::DEBUG, "", ox::oxLog::msInstance, nullptr)
        << QCoreApplication::translate("Logs", text).toUtf8().constData();
}

} // namespace kyd::detail
