#include "controlcenter/panels/KydSettingsPanel.h"

#include <QtWidgets/QPushButton>

namespace kyd {

KydSettingsPanel::KydSettingsPanel(oxDMIApplication* application, QSettings& settings, QWidget* parent,
                                   Qt::WindowFlags flags)
    : QWidget(parent, flags), mApplication(application), mSettings(settings), mHeaderButton(new QPushButton(this))
{
    mHeaderButton->setCheckable(true);
    mHeaderButton->setAutoExclusive(true);
}

KydSettingsPanel::~KydSettingsPanel()
{
    delete mHeaderButton.data();
}

bool KydSettingsPanel::showStoredValuesAgain()
{
    if (!hasModifications())
        return false;
    initializeWidget();
    return true;
}

void KydSettingsPanel::setPanelName(const QString& name)
{
    mPanelName = name;
    mHeaderButton->setText(name);
}

} // namespace kyd
