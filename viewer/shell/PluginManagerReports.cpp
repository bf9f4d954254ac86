#include "viewer/shell/PluginManager.h"

#include "viewer/shell/KydReports.h"

#include "kernel/loading/kydCADLoaderPlugin.h"
#include "kernel/model/oxDMManager.h"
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
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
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
    startHttpLibrary();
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
    ox::GenerateContextHardwareReport(hardware, true);
    mPartialHardwareReport = std::move(hardware);
    mHardwareReportComplete = false;

    ActivityReport& report = editActivityReport();
    report.updateMap("version", ox::oxVariant((GetKernelVersion() + QStringLiteral(".0")).toStdString()), false);
    report.updateMap("store", ox::oxVariant(false), false);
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

void PluginManager::listDevicesWhenIdle()
{
    if (mHardwareReportComplete || !mPartialHardwareReport || mDeviceListingTimer.isActive() || mDeviceListing)
        return;
    mDeviceListingTimer.setSingleShot(true);
    connect(&mDeviceListingTimer, &QTimer::timeout, this, &PluginManager::onDeviceListingTimeOut, Qt::UniqueConnection);
    mDeviceListingIdleChecks = 0;
    mDeviceListingTimer.start(kDeviceListingRetryMs);
}

QString PluginManager::getDeviceListingProgram() const
{
    if (!mDeviceListingProgram.isEmpty())
        return mDeviceListingProgram;
    return QString::fromStdString(ox::oxSystemUtils::GetProgramBinPath()) + QStringLiteral("3dtrelk-devices");
}

bool PluginManager::idleForTwoSeconds(int& idleChecks) const
{
    constexpr int kIdleChecks = 2000 / kDeviceListingRetryMs;
    const bool loading =
        getApplicationStatus().type != AppStatusIdle || (mDMManager && !mDMManager->isAsyncLoadFinished());
    idleChecks = loading ? 0 : idleChecks + 1;
    return idleChecks >= kIdleChecks;
}

void PluginManager::onDeviceListingTimeOut()
{
    // The first frames of a start, and those that follow a load, still
    // compile and upload on every core, and a process started with them
    // holds them back; a load waits for nothing.
    if (!idleForTwoSeconds(mDeviceListingIdleChecks)) {
        mDeviceListingTimer.start(kDeviceListingRetryMs);
        return;
    }
    const QString program = getDeviceListingProgram();
    if (mDeviceListing || !QFileInfo(program).isExecutable()) {
        completeHardwareReport();
        return;
    }
    mDeviceListing = std::make_unique<QProcess>();
    // What the drivers print is theirs, not the viewer's output.
    mDeviceListing->setStandardErrorFile(QProcess::nullDevice());
    connect(mDeviceListing.get(), qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &PluginManager::completeHardwareReport);
    connect(mDeviceListing.get(), &QProcess::errorOccurred, this, &PluginManager::completeHardwareReport);
    mDeviceListing->start(program, QStringList());
}

bool PluginManager::takeListedDevices(ox::oxVariantMapImpl& hardware)
{
    if (!mDeviceListing)
        return false;
    // Its own signal may be what runs this: the process goes once that is over.
    QProcess* process = mDeviceListing.release();
    process->disconnect(this);
    process->deleteLater();
    if (process->state() != QProcess::NotRunning && !process->waitForFinished(kDeviceListingWaitMs)) {
        process->kill();
        (void)process->waitForFinished(kDeviceListingRetryMs);
        return false;
    }
    if (process->error() == QProcess::FailedToStart || process->exitStatus() != QProcess::NormalExit ||
        process->exitCode() != 0)
        return false;
    const QByteArray text = process->readAllStandardOutput();
    ox::oxVariantMapImpl devices;
    if (!ox::json::Json2Variant::Convert(text.constData(), size_t(text.size()), devices))
        return false;
    const auto vulkan = devices.find("Vulkan");
    const auto openCL = devices.find("OpenCL");
    if (vulkan == devices.end() || openCL == devices.end() || vulkan->second.getType() != ox::oxVariant::MAP)
        return false;
    hardware["Vulkan"] = vulkan->second;
    hardware["OpenCL"] = openCL->second;
    return true;
}

void PluginManager::completeHardwareReport()
{
    mDeviceListingTimer.stop();
    if (mHardwareReportComplete || !mPartialHardwareReport)
        return;
    ox::oxVariantMapImpl hardware = std::move(*mPartialHardwareReport);
    mPartialHardwareReport.reset();
    // The report names libcurl's version, which the web client learns as it
    // starts; the engine's start that wrote the rest came before it.
    startHttpLibrary();
    hardware["thirdparty"] = ox::oxVariant(ox::oxSystemUtils::GetThirdPartyLibVersionInfo());
    if (!takeListedDevices(hardware))
        ox::AddComputeDevicesToHardwareReport(hardware);
    renameDirectXDevices(hardware);
    std::string text;
    (void)ox::json::Json2Variant::Convert(hardware, text, false);
    setHardwareReport(text);
    ox::oxLogObject(ox::oxLogType::INFO, "", ox::oxLog::msInstance, nullptr) << "HwInformations " << text.c_str();
    editActivityReport().updateMap("hwinfo", ox::oxVariant(hardware), false);
    mHardwareReportComplete = true;
}

void PluginManager::finalizePluginManager()
{
    if (mPluginManagerFinalized)
        return;
    mPluginManagerFinalized = true;
    // A run that ended before its first idle moment still reports its devices.
    completeHardwareReport();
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
