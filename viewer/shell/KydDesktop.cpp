/*
 * Opens URLs through one process-wide function, or through Qt's desktop services while that is
 * empty.
 */
#include "viewer/shell/KydDesktop.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace kyd {

namespace {

KydDesktop::Opener& opener()
{
    // Built at first use, so the order of static initialisation does not matter.
    static KydDesktop::Opener instance;
    return instance;
}

} // namespace

bool KydDesktop::OpenUrl(const QUrl& url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void KydDesktop::SetOpener(Opener replacement)
{
    opener() = std::move(replacement);
}

} // namespace kyd
