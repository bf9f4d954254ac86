#include "kernel/database/detail/oxDMLog.h"

#include "system/oxLog.h"

#include <QCoreApplication>
#include <QString>

namespace kyd::detail {

namespace {

void write(const char* message, const uint64_t* id)
{
    // Without the process logger a DEBUG record would go to standard error.
    if (!ox::oxLog::msInstance)
        return;
    ox::oxLogObject record(ox::oxLogType::DEBUG, "", ox::oxLog::msInstance, nullptr);
    if (record.isOff())
        return;
    QString text = QCoreApplication::translate("Logs", message);
    if (id)
        text = text.arg(qulonglong(*id), 0, 10, QLatin1Char(' '));
    record << text.toUtf8().toStdString();
}

} // namespace

void logDatabase(const char* message)
{
    write(message, nullptr);
}

void logDatabase(const char* message, uint64_t id)
{
    write(message, &id);
}

} // namespace kyd::detail
