#include "kernel/application/oxDMIApplication.h"

#include "kernel/application/detail/kydRegistry.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/document/kydContentHandler.h"

#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <QtCore/QCoreApplication>

namespace kyd {

namespace {

QString lowerExtension(const std::string& utf8Name)
{
    return QString::fromStdString(ox::oxStringUtils::ExtractFileExtension(utf8Name)).toLower();
}

// Files of a request that the chosen handler does not read.
QString notLoadedTitle(bool supported)
{
    return supported ? QCoreApplication::translate("oxDMIApplication", "Files not loaded (a project is opened on its own)")
                     : QCoreApplication::translate("oxDMIApplication", "Files not loaded (format not supported)");
}

void warn(const char* text)
{
    ox::oxLogObject(ox::oxLogType::WARNING, nullptr, ox::oxLog::msInstance, nullptr) << text;
}

} // namespace

kydContentHandler* oxDMIApplication::getContentHandler(const QString& fileName) const
{
    const std::string name = fileName.toStdString();
    auto it = mContentHandlers.constFind(lowerExtension(name));
    if (it != mContentHandlers.constEnd())
        return it.value();
    // "part.wrl.gz" falls back on the extension before the last one.
    it = mContentHandlers.constFind(lowerExtension(ox::oxStringUtils::ExtractFileBaseName(name)));
    return it != mContentHandlers.constEnd() ? it.value() : nullptr;
}

bool oxDMIApplication::registerContentHandler(kydContentHandler* handler)
{
    if (!handler)
        return false;
    bool allMapped = true;
    for (const QString& format : handler->getSupportedFormats()) {
        if (mContentHandlers.contains(format)) {
            allMapped = false;
            continue;
        }
        mContentHandlers.insert(format, handler);
    }
    return allMapped;
}

bool oxDMIApplication::unregisterContentHandler(kydContentHandler* handler)
{
    bool erased = false;
    for (auto it = mContentHandlers.begin(); it != mContentHandlers.end();) {
        if (it.value() == handler) {
            it = mContentHandlers.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

void oxDMIApplication::getModelFileExtensions(std::vector<QString>& out) const
{
    out.resize(size_t(mContentHandlers.size()));
    size_t i = 0;
    for (auto it = mContentHandlers.constBegin(); it != mContentHandlers.constEnd(); ++it)
        out[i++] = it.key();
}

bool oxDMIApplication::loadScenes(const QStringList& files, bool clear, const oxDMComponentId& parent)
{
    if (files.isEmpty())
        return false;
    mLastLoadingClear = clear;

    QString extensions;
    for (const QString& file : files)
        extensions += lowerExtension(file.toStdString());
    const QString summary = QCoreApplication::translate("Logs", "Loading %1 file%2")
                                .arg(files.size())
                                .arg(files.size() >= 2 ? QStringLiteral("s") : QStringLiteral(" "));
    ox::oxLogObject(ox::oxLogType::INFO, nullptr, ox::oxLog::msInstance, nullptr)
        << (summary + QStringLiteral(": ") + extensions).toStdString();

    // The project handler wins over the file handlers; between two file
    // handlers the first one stays. Files without a handler are skipped.
    kydContentHandler* chosen = nullptr;
    std::vector<kydContentHandler*> handlers;
    handlers.reserve(size_t(files.size()));
    for (const QString& file : files) {
        kydContentHandler* handler = getContentHandler(file);
        handlers.push_back(handler);
        if (!handler) {
            ox::oxLogObject(ox::oxLogType::WARNING, nullptr, ox::oxLog::msInstance, nullptr)
                << "No content handler for the file '" << file.toStdString() << "': skipped";
            continue;
        }
        if (!chosen) {
            chosen = handler;
        } else if (handler != chosen) {
            warn("Unable to load and merge files with qor3d format and CAD  format");
            if (handler->isTrelkContentHandler())
                chosen = handler;
        }
    }
    // The model goes, and the viewer turns busy, only for a load that can
    // start: an open that no handler takes must leave the viewer as it was.
    if (!chosen)
        return false;
    // The files left out are said with the messages of the load.
    if (kydGUIInterface* gui = getGUI())
        for (int i = 0; i < files.size(); ++i)
            if (handlers[size_t(i)] != chosen)
                gui->addErrorMessage(notLoadedTitle(handlers[size_t(i)] != nullptr), 1, files[i]);
    if (clear && !chosen->takeReplace())
        clearViewerApp();
    setApplicationStatus(AppStatus(AppStatusLoading, std::string()));

    // A handler reads only the files it serves: a mesh file given to the
    // project handler would be read as a project document.
    QStringList served;
    for (int i = 0; i < files.size(); ++i)
        if (handlers[size_t(i)] == chosen)
            served.append(files[i]);
    if (chosen->isTrelkContentHandler() && served.size() >= 2) {
        warn("Unable to load more one qor3D file, 3DTrelk Qor will load the first one");
        if (kydGUIInterface* gui = getGUI())
            for (int i = 1; i < served.size(); ++i)
                gui->addErrorMessage(notLoadedTitle(true), 1, served[i]);
        served = QStringList{served.front()};
    }

    installFrameUpdater(chosen);
    chosen->requestloadScenes(served, parent);
    return true;
}

bool oxDMIApplication::saveScene(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    kydContentHandler* handler = getContentHandler(fileName);
    if (!handler)
        return false;
    const std::vector<QString>& formats = handler->getSupportedFormats();
    if (std::find(formats.begin(), formats.end(), mSaveFormat) == formats.end())
        return false;
    installFrameUpdater(handler);
    handler->saveScene(fileName);
    return true;
}

bool oxDMIApplication::canSave() const
{
    const kydContentHandler* handler = getContentHandler(QStringLiteral("test.") + mSaveFormat);
    if (!handler)
        return false;
    const std::vector<QString>& formats = handler->getSupportedFormats();
    return std::find(formats.begin(), formats.end(), mSaveFormat) != formats.end();
}

void oxDMIApplication::setSaveFormat(const QString& extension)
{
    mSaveFormat = extension;
}

void oxDMIApplication::onFrameUpdate()
{
    // The member list keeps its storage from frame to frame; a nested frame
    // update must not overwrite the list being walked.
    std::vector<kydFrameUpdater*> nested;
    std::vector<kydFrameUpdater*>& updaters = mInFrameUpdate ? nested : mFrameUpdateList;
    updaters.assign(mFrameUpdaters.begin(), mFrameUpdaters.end());
    const bool outer = !mInFrameUpdate;
    mInFrameUpdate = true;
    // Installed meanwhile: next frame. Removed meanwhile: not called, for
    // its owner may have deleted it.
    for (kydFrameUpdater* updater : updaters)
        if (detail::isRegistered(mFrameUpdaters, updater))
            updater->onFrameUpdate();
    if (outer)
        mInFrameUpdate = false;
}

void oxDMIApplication::cancelFrameUpdaters()
{
    const std::vector<kydFrameUpdater*> updaters = mFrameUpdaters;
    for (kydFrameUpdater* updater : updaters)
        if (detail::isRegistered(mFrameUpdaters, updater))
            updater->cancelTreatment();
}

void oxDMIApplication::clearCurrentContentHandler()
{
    for (auto it = mFrameUpdaters.begin(); it != mFrameUpdaters.end(); ++it) {
        if (dynamic_cast<kydContentHandler*>(*it)) {
            mFrameUpdaters.erase(it);
            return;
        }
    }
}

} // namespace kyd
