#include "controlcenter/panels/KydPrivacySettingsPanel.h"

#include "controlcenter/panels/KydUserPrompts.h"
#include "controlcenter/settings/KydSettingsRegistry.h"
#include "ui_KydPrivacySettingsPanel.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/reports/ActivityReport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QSettings>

namespace kyd {

namespace {

const QString kSendReport = QStringLiteral("Privacy/sendreport");
const QString kUsageReportLink = QStringLiteral("usageReport");

} // namespace

KydPrivacySettingsPanel::KydPrivacySettingsPanel(oxDMIApplication* application, QSettings& settings,
                                                 QWidget* parent, Qt::WindowFlags flags)
    : KydSettingsPanel(application, settings, parent, flags), mForm(std::make_unique<Ui::KydPrivacySettingsPanel>())
{
    mForm->setupUi(this);
    setPanelName(tr("PRIVACY"));
    setPanelCategory(GeneralCategory);
    mForm->activityReportFrame->setElevationLevel(0);
    mForm->privacyPolicyFrame->setElevationLevel(0);

    mForm->activityreportlabel->setText(
        tr("Help us improve 3D Trelk Qor user experience by allowing tracking of anonymous usage data.") +
        QStringLiteral(" ") +
        tr("The data will be used to improved 3D Trelk Qor user experience, if you want to see the content of an "
           "usage report, you can save a copy by") +
        QStringLiteral(" <a href=\"%1\"><span style=\"text-decoration: underline; color:#0000ff;\">%2</span></a>")
            .arg(kUsageReportLink, tr("clicking here")));
    // The policy's address is a deployment value; the label opens it in the desktop's browser.
    const QString policyUrl =
        mApplication ? mApplication->getGlobalSettings().value(QStringLiteral("privacyPolicyUrl")).toString()
                     : QString();
    mForm->korvanePrivacyPolicy->setText(
        tr("Your privacy is important to us, and we take our responsibility of caring for it seriously. To learn "
           "more visit") +
        QStringLiteral(" <a href=\"%1\">%2</a>").arg(policyUrl.toHtmlEscaped(), tr("privacy policy section.")));
    connect(mForm->activityreportlabel, &QLabel::linkActivated, this, &KydPrivacySettingsPanel::onLinkActivated);
}

KydPrivacySettingsPanel::~KydPrivacySettingsPanel() = default;

void KydPrivacySettingsPanel::readSettings(PrivacyModel& model) const
{
    // Off until the user opts in: reports carry the log of a run.
    model.sendReport = mSettings.value(kSendReport, false).toBool();
}

void KydPrivacySettingsPanel::getDefaultSettings(PrivacyModel& model) const
{
    model.sendReport = false;
}

void KydPrivacySettingsPanel::getCurrentModel(PrivacyModel& model) const
{
    model.sendReport = mForm->activityReportCheckBox->isChecked();
}

void KydPrivacySettingsPanel::applyModel(const PrivacyModel& model)
{
    const QSignalBlocker blocker(mForm->activityReportCheckBox);
    mForm->activityReportCheckBox->setChecked(model.sendReport);
}

void KydPrivacySettingsPanel::saveSettingsInternal()
{
    mSettings.setValue(kSendReport, mForm->activityReportCheckBox->isChecked());
}

void KydPrivacySettingsPanel::initializeWidget()
{
    PrivacyModel stored;
    readSettings(stored);
    applyModel(stored);
}

void KydPrivacySettingsPanel::refreshWidgetContent()
{
    initializeWidget();
}

bool KydPrivacySettingsPanel::hasModifications() const
{
    PrivacyModel stored;
    PrivacyModel shown;
    readSettings(stored);
    getCurrentModel(shown);
    return stored.sendReport != shown.sendReport;
}

bool KydPrivacySettingsPanel::applyModifications()
{
    if (hasModifications())
        saveSettingsInternal();
    return shouldRestart();
}

bool KydPrivacySettingsPanel::cancelModifications()
{
    if (!hasModifications())
        return false;
    initializeWidget();
    return true;
}

bool KydPrivacySettingsPanel::canResetContent() const
{
    PrivacyModel defaults;
    getDefaultSettings(defaults);
    return mForm->activityReportCheckBox->isChecked() != defaults.sendReport;
}

void KydPrivacySettingsPanel::resetContent()
{
    if (!canResetContent())
        return;
    PrivacyModel defaults;
    getDefaultSettings(defaults);
    applyModel(defaults);
    emit stateChanged();
}

void KydPrivacySettingsPanel::on_activityReportCheckBox_clicked()
{
    emit stateChanged();
}

void KydPrivacySettingsPanel::onLinkActivated(const QString& link)
{
    if (link != kUsageReportLink || !mApplication)
        return;
    // The registered default, not the folder the user last exported to.
    const QString start = KydSettingsRegistry::GetDefaultSettingsValue(QStringLiteral("folders/lastexportfolder"));
    const QByteArray json = QByteArray::fromStdString(mApplication->editActivityReport().toJson());
    const QString fileName = KydUserPrompts::Get().getSaveFileName(
        mApplication->getMainWindow(), QCoreApplication::translate("ExportScheduler", "Save as"), start,
        QStringLiteral("Json (*.json)"));
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text) &&
                         file.write(json) == json.size() && file.flush();
    const QString error = file.errorString();
    file.close();
    // Silence here would leave the user looking for a file that is not there.
    if (!written)
        KydUserPrompts::Get().showMessage(
            tr("Usage report"), tr("The usage report could not be saved to %1: %2").arg(fileName, error),
            QMessageBox::Ok,
            mApplication->getMainWindow(), QStringLiteral("outlinedButton"));
}

} // namespace kyd
