/*
 * Keeps the project's names, path lists and modified flag, and pushes name and flag to the window
 * title whenever a setter changes them. Loaded files pass through one slash conversion before they
 * are stored or looked up, while search paths are compared and kept exactly as given.
 */
#include "kernel/document/kydProject.h"

#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace kyd {

namespace {

QString withSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

kydProject::kydProject(oxDMIApplication* application) : mApplication(application)
{}

kydProject::~kydProject() = default;

void kydProject::updateWindowTitle() const
{
    // Without an application or a GUI the state still changes; just the title update is dropped.
    if (kydGUIInterface* gui = mApplication ? mApplication->getGUI() : nullptr)
        gui->updateWindowTitle(mProjectName, mModified);
}

void kydProject::setProjectName(const QString& path)
{
    mDocumentFile = path;
    // The old identity belonged to the previous document file, so it must go even when the path
    // stays the same; setDocumentIdentity has to come after this call.
    mDocumentIdentity = kydFileIdentity();
    const QFileInfo info(path);
    // The project keeps its name and path, but the title names the file
    // last read or written.
    if (info.suffix().toLower() == QLatin1String("trelk")) {
        updateWindowTitle();
        return;
    }
    // Only the last suffix is cut: "/a/part.v2.xyz" gives "part.v2". An empty path gives an empty
    // name.
    mProjectName = info.completeBaseName();
    mPath = path;
    updateWindowTitle();
}

void kydProject::clearProject()
{
    // Cleared before the name, because setProjectName updates the title with the flag as it then
    // stands.
    mModified = false;
    setProjectName(QString());
    mSearchPaths.clear();
    mLoadedFiles.clear();
}

void kydProject::setModified(bool modified)
{
    if (modified == mModified)
        return;
    mModified = modified;
    updateWindowTitle();
}

bool kydProject::addSearchPath(const QString& path)
{
    if (std::find(mSearchPaths.begin(), mSearchPaths.end(), path) != mSearchPaths.end())
        return false;
    mSearchPaths.push_back(path);
    return true;
}

bool kydProject::removeSearchPath(const QString& path)
{
    const auto it = std::find(mSearchPaths.begin(), mSearchPaths.end(), path);
    if (it == mSearchPaths.end())
        return false;
    mSearchPaths.erase(it);
    return true;
}

bool kydProject::addLoadedFile(const QString& path)
{
    const QString normalised = withSlashes(path);
    if (pathExits(normalised))
        return false;
    mLoadedFiles.push_back(normalised);
    return true;
}

bool kydProject::isLoadedFile(const QString& path) const
{
    return pathExits(withSlashes(path));
}

void kydProject::importLoadedFiles(const std::vector<QString>& files)
{
    for (const QString& file : files)
        addLoadedFile(file);
}

bool kydProject::pathExits(const QString& path) const
{
    // Two files whose names differ in letter case are two files here.
    return std::find(mLoadedFiles.begin(), mLoadedFiles.end(), path) != mLoadedFiles.end();
}

} // namespace kyd
