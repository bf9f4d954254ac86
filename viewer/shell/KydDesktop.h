#pragma once

#include "viewer/KydViewerApi.h"

#include <functional>

class QUrl;

namespace kyd {

// Hands pages and documents to the desktop (its browser, its PDF viewer).
// One place, so that a test can stand in for the desktop and see what the
// viewer asks it to open, and what happens when the desktop cannot.
class KYD_VIEWER_API KydDesktop {
public:
    using Opener = std::function<bool(const QUrl&)>;

    // QDesktopServices::openUrl unless replaced; false when nothing opened it.
    static bool OpenUrl(const QUrl& url);
    // An empty opener restores the desktop's.
    static void SetOpener(Opener opener);

private:
    KydDesktop() = delete;
};

} // namespace kyd
