/*
 * Stores a plug-in's two names and supplies do-nothing defaults for application events and the
 * splash image.
 */
#include "kernel/application/oxDMPlugin.h"

namespace kyd {

oxDMPlugin::oxDMPlugin(const QString& stdName, const QString& guiName) : mStdName(stdName), mGuiName(guiName)
{}

oxDMPlugin::~oxDMPlugin() = default;

void oxDMPlugin::onAppEvent(kydAppEvent)
{}

QString oxDMPlugin::getSplashcreen() const
{
    return QString();
}

} // namespace kyd
