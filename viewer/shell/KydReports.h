#pragma once

#include "viewer/KydViewerApi.h"

#include <string>

class QSettings;

namespace kyd {

class oxDMIApplication;

// Installs this run's log file from "Logging/logFile": the previous run's log
// becomes the first of at most four backups, and the file never rotates while
// the viewer runs. "debuglogtypeblacklist" switches DEBUG categories off. An
// unusable path is logged by the log itself and the viewer runs without file.
KYD_VIEWER_API void setupLogFile(oxDMIApplication* application);

// Reports leave the machine only after the user said yes: "Privacy/sendreport"
// stored as true. A missing value is no.
KYD_VIEWER_API bool IsReportingAllowed(const QSettings& settings);

// text with the home folder written as "~" wherever it starts a path (the
// folder itself or anything below it), so that reports carry no user name.
// An empty or root home changes nothing.
KYD_VIEWER_API std::string HideHomeFolder(const std::string& text, const std::string& home);

} // namespace kyd
