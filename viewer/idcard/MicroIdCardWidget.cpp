/*
 * Shows the selection in one label pair: blank and disabled when nothing is selected, a count for
 * several objects, and the naming pattern with the instance's name for exactly one. The selection
 * and the naming policy signal the same slot, which reads the current state afresh each time.
 */
#include "viewer/idcard/MicroIdCardWidget.h"

#include "ui_MicroIdCardWidget.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/database/oxDMDatabase.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtCore/QCoreApplication>

namespace kyd {

MicroIdCardWidget::MicroIdCardWidget(oxDMIApplication* application, QWidget* parent)
    : QWidget(parent), mForm(std::make_unique<Ui::MicroIdCardWidget>()), mApplication(application)
{
    mForm->setupUi(this);
    setEnabled(false);
    connect(&application->editSelection(), &oxDMSelection::changed, this, &MicroIdCardWidget::onSelectionChanged);
    // The policy supplies the pattern shown as the label, so a change must refresh the card even
    // when the selection stays the same.
    if (oxDMManager* manager = application->getDMManager())
        connect(manager, &oxDMManager::instanceNamingPolicyChanged, this, &MicroIdCardWidget::onSelectionChanged);
    mForm->attributeLabel->clear();
    mForm->attributeValue->clear();
}

MicroIdCardWidget::~MicroIdCardWidget() = default;

void MicroIdCardWidget::onSelectionChanged()
{
    setEnabled(true);
    const std::vector<oxDMInstanceId>& ids = mApplication->getSelection().getInstances();
    if (ids.empty()) {
        mForm->attributeLabel->clear();
        mForm->attributeValue->clear();
        setEnabled(false);
        return;
    }
    if (ids.size() > 1) {
        mForm->attributeLabel->setText(QCoreApplication::translate("", "%1 objects selected").arg(ids.size()));
        mForm->attributeValue->clear();
        return;
    }
    // Without a manager both stay empty, and the card shows the fallback beside a blank label.
    QString name;
    std::string pattern;
    if (oxDMManager* manager = mApplication->getDMManager()) {
        const oxDMDatabase& database = manager->getDatabase();
        database.getInstanceName(ids.front(), name, QString(), nullptr);
        pattern = database.getDefaultInstanceNamingPolicy().pattern;
    }
    // Names come from model files: only the fallback is markup.
    if (name.isEmpty()) {
        // The label is reused, so each branch sets its format before the text; a name such as
        // "<b>x</b>" then appears literally even after the fallback was shown.
        mForm->attributeValue->setTextFormat(Qt::RichText);
        mForm->attributeValue->setText(QStringLiteral("<i>unnamed</i>"));
    } else {
        mForm->attributeValue->setTextFormat(Qt::PlainText);
        mForm->attributeValue->setText(name);
    }
    mForm->attributeLabel->setText(QString::fromStdString(pattern));
}

} // namespace kyd
