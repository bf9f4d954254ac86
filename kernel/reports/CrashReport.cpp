#include "kernel/reports/CrashReport.h"

#include "kernel/application/oxDMIApplication.h"

#include "glview/oxGlView.h"
#include "json/Json2Variant.h"
#include "webclient/jwt/oxJwt.h"

#include "system/oxDirUtils.h"

#include <QtCore/QSettings>

#include <utf8cpp/utf8.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace kyd {

namespace {

std::string readWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

} // namespace

CrashReport::CrashReport(oxDMIApplication* application) : mApplication(application)
{
    initReportMap();
}

CrashReport::CrashReport(const CrashReport&) = default;
CrashReport& CrashReport::operator=(const CrashReport&) = default;
CrashReport::~CrashReport() = default;

std::string CrashReport::ToReportText(const std::string& bytes)
{
    std::string lines;
    lines.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != '\r' || i + 1 >= bytes.size() || bytes[i + 1] != '\n')
            lines.push_back(bytes[i]);
    // The JSON writer refuses invalid UTF-8: one bad byte in the log would
    // lose the report, and as that start-up then fails too, every later one.
    std::string text;
    text.reserve(lines.size());
    utf8::replace_invalid(lines.begin(), lines.end(), std::back_inserter(text), 0xFFFD);
    return text;
}

void CrashReport::initReportMap()
{
    ox::oxVariantMapImpl hardware;
    ox::GenerateHardwareReport(hardware, true);

    std::string uuid;
    std::string engine;
    std::string logFile;
    if (mApplication) {
        QSettings& settings = mApplication->getSettings();
        uuid = settings.value(QStringLiteral("uuid"), QString()).toString().toStdString();
        engine = settings.value(QStringLiteral("engine"), QString()).toString().toStdString();
        logFile = settings.value(QStringLiteral("Logging/logFile"), QString()).toString().toUtf8().toStdString();
    }
    std::string log;
    if (!logFile.empty() && ox::oxDirUtils::FileExistsUtf8(logFile))
        log = ToReportText(readWhole(logFile));

    mReport.clear();
    mReport["version"] = ox::oxVariant(oxDMIApplication::GetKernelVersion().toUtf8().toStdString());
    mReport["store"] = ox::oxVariant(false);
    mReport["hwinfo"] = ox::oxVariant(hardware);
    mReport["uuid"] = ox::oxVariant(uuid);
    mReport["timestamp"] = ox::oxVariant(ox::jwt::NowSec());
    mReport["renderer"] = ox::oxVariant(engine);
    mReport["log"] = ox::oxVariant(log);
}

std::string CrashReport::toJson() const
{
    std::string text;
    (void)ox::json::Json2Variant::Convert(mReport, text, false);
    return text;
}

} // namespace kyd
