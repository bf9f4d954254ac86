/*
 * Sets up the application's log file from its settings, reads whether reports may be sent, and
 * replaces the home folder in a text with a tilde. The three functions share no state; the first
 * two read their values from settings, while the last works only on the strings it is given.
 */
#include "viewer/shell/KydReports.h"

#include "kernel/application/oxDMIApplication.h"

#include "system/oxLog.h"

#include <QtCore/QSettings>

#include <sys/stat.h>

namespace kyd {

namespace {

constexpr std::int32_t kLogBackups = 4;

// A home folder's text followed by one of these continues a longer name
// ("/home/ann" inside "/home/anna"), which is someone else's folder.
bool continuesName(char c)
{
    // Bytes from 0x80 up belong to non-ASCII UTF-8 characters; the cast is needed because plain
    // char may be signed.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

void setupLogFile(oxDMIApplication* application)
{
    if (!application || !ox::oxLog::msInstance)
        return;
    QSettings& settings = application->getSettings();
    const QByteArray path = settings.value(QStringLiteral("Logging/logFile")).toString().toUtf8();
    // The rotation renames whatever the path names: a folder or a device
    // there would be moved away as a backup.
    struct stat status {};
    // A path that does not exist yet fails stat and goes on to the install below.
    if (::stat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        ox::oxLog::msInstance->removeFileHandler();
        ox::oxLogObject(ox::oxLogType::CRITICAL, nullptr, ox::oxLog::msInstance, nullptr)
            << "Fail to install log file handler to " << path.constData();
        return;
    }
    ox::oxLog::msInstance->installFileHandlerExUtf8(path.toStdString(),
                                                    ox::oxLog::kDeleteExisting | ox::oxLog::kRotateExisting, -1,
                                                    kLogBackups);
    const QByteArray blacklist = settings.value(QStringLiteral("debuglogtypeblacklist"), QString()).toString().toUtf8();
    if (!blacklist.isEmpty())
        ox::oxLog::msInstance->setDebugSubTypeEnabled(blacklist.constData(), false);
}

bool IsReportingAllowed(const QSettings& settings)
{
    // Without a stored choice the answer is no.
    return settings.value(QStringLiteral("Privacy/sendreport"), false).toBool();
}

std::string HideHomeFolder(const std::string& text, const std::string& home)
{
    std::string folder = home;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // An empty home or "/" would match nearly everywhere, so the text is returned unchanged.
    if (folder.size() < 2)
        return text;
    std::string result;
    result.reserve(text.size());
    size_t from = 0;
    // With home "/home/ann/", "/home/ann/a /home/anna" becomes "~/a /home/anna".
    for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 1)) {
        const size_t end = at + folder.size();
        // The search resumes one character on, so a match can overlap the one just replaced:
        // "/a/a" in "/a/a/a" is found at 0 and 2, and the second is skipped.
        if (at < from || (end < text.size() && continuesName(text[end])))
            continue;
        result.append(text, from, at - from);
        result.push_back('~');
        from = end;
    }
    result.append(text, from, std::string::npos);
    return result;
}

} // namespace kyd
