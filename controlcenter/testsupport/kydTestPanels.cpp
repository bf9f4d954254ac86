/*
 * Builds a settings page without a parent widget, named by its test.
 */
#include "controlcenter/testsupport/kydTestPanels.h"

namespace kyd::test {

CountingPanel::CountingPanel(const QString& name, QSettings& settings) : KydSettingsPanel(nullptr, settings)
{
    setPanelName(name);
}

} // namespace kyd::test
