#include "viewer/shell/PluginManager.h"

#include "viewer/shell/KydReports.h"

#include "kernel/loading/kydCADLoaderPlugin.h"
#include "kernel/reports/ActivityReport.h"
#include "kernel/reports/CrashReport.h"
#include "kernel/reports/GoogleCloudServices.h"
#include "kernel/renderer/oxDMRenderer.h"

#include "glview/oxGlView.h"
#include "json/Json2Variant.h"
#include "scenegraph/io/oxIoManager.h"
#include "system/oxLog.h"
#include "system/oxSystemUtils.h"
#include "webclient/jwt/oxJwt.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>

namespace kyd {

namespace {

// The hardware report may name DirectX devices on other systems; the stored
// report keeps them under a key without a blank.
void renameDirectXDevices(ox::oxVariantMapImpl& report)
{
    const auto found = report.find("DirectX Devices");
    if (found == report.end())
        return;
    ox::oxVariant devices = found->second;
    report.erase(found);
    report["DirectX_Devices"] = devices;
}

} // namespace

bool PluginManager::uploadReport(const std::string& json, const std::string& kind)
{
    if (!mSettings || !IsReportingAllowed(*mSettings))
        return false;
    const std::string anonymous = HideHomeFolder(json, QDir::homePath().toUtf8().toStdString());
    return GoogleCloudServices::Put(anonymous, kind, GoogleCloudDeployment::Read(getGlobalSettings()));
}

// Before this run's log file is installed: the report carries the previous
// run's log, not yet rotated away.
void PluginManager::sendCrashReport()
{
    if (!mSettings || !IsReportingAllowed(*mSettings))
        return;
    const CrashReport report(this);
    (void)uploadReport(report.toJson(), "crashreport");
}

void PluginManager::writeEngineStartValues()
{
    ox::oxVariantMapImpl hardware;
    ox::GenerateHardwareReport(hardware, true);
    renameDirectXDevices(hardware);
    std::string text;
    (void)ox::json::Json2Variant::Convert(hardware, text, false);
    setHardwareReport(text);
    ox::oxLogObject(ox::oxLogType::INFO, "", ox::oxLog::msInstance, nullptr) << "HwInformations " << text.c_str();

    ActivityReport& report = editActivityReport();
    report.updateMap("version", ox::oxVariant((GetKernelVersion() + QStringLiteral(".0")).toStdString()), false);
    report.updateMap("store", ox::oxVariant(false), false);
    report.updateMap("hwinfo", ox::oxVariant(hardware), false);
    const bool hardwareEngine = mDMRenderer && mDMRenderer->getEngineType() == oxDMRenderer::DeferredEngine;
    report.updateMap("renderer", ox::oxVariant(std::string(hardwareEngine ? "hardware" : "software")), false);

    QSettings& settings = getSettings();
    QString uuid = settings.value(QStringLiteral("uuid"), QString()).toString();
    if (uuid.isEmpty()) {
        uuid = QString::fromStdString(ox::oxSystemUtils::CreateUuid(true));
        settings.setValue(QStringLiteral("uuid"), uuid);
        settings.sync();
    }
    report.updateMap("uuid", ox::oxVariant(uuid.toUtf8().toStdString()), false);
    const QString installer = settings.value(QStringLiteral("installerName"), QString()).toString();
    report.updateMap("installerName", ox::oxVariant(installer.toUtf8().toStdString()), false);
}

void PluginManager::finalizePluginManager()
{
    if (mPluginManagerFinalized)
        return;
    mPluginManagerFinalized = true;
    // The CAD driver leaves the model manager and the registry before either goes.
    if (mCADLoaderPlugin && ox::oxIoManager::msInstance)
        mCADLoaderPlugin->finalizePlugin();
    ActivityReport& report = editActivityReport();
    report.setCount("duration", uint64_t(mRunTimer.getElapsedTimeInSec()), false);
    report.setCount("duration", uint64_t(mSessionTimer.getElapsedTimeInSec()), true);
    report.updateMap("timestamp", ox::oxVariant(int64_t(ox::jwt::NowSec())), false);
    report.createReportSession();
    if (mSettings && IsReportingAllowed(*mSettings))
        (void)uploadReport(report.toJson(), "activityreport");
}

} // namespace kyd
