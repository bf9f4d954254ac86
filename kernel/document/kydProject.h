#pragma once

#include "kernel/document/kydFileIdentity.h"
#include "kernel/kydKernelApi.h"

#include <QtCore/QString>

#include <vector>

namespace kyd {

class oxDMIApplication;

// The application's current project: its name and path, the files loaded
// into it and the folders searched for external references. Paths compare
// case-sensitively, as file names on this system do.
class KYD_KERNEL_API kydProject {
public:
    explicit kydProject(oxDMIApplication* application);
    virtual ~kydProject();

    // Name and path stay for a ".trelk" path; otherwise takes the path and
    // its base name and updates the window title. Either way the path becomes
    // the project's document file, of an identity not yet known.
    virtual void setProjectName(const QString& path);
    virtual void clearProject();
    virtual void setModified(bool modified);

    bool isModified() const { return mModified; }
    const QString& getProjectName() const { return mProjectName; }
    const QString& getPath() const { return mPath; }
    // The project document last read or written, in whichever format; empty
    // for a new project. A ".trelk" one is never saved to again, but the next
    // save starts beside it.
    const QString& getDocumentFile() const { return mDocumentFile; }
    // The document file as this program last read or wrote it: another
    // program's save over it since then changes what the file is now.
    const kydFileIdentity& getDocumentIdentity() const { return mDocumentIdentity; }
    void setDocumentIdentity(const kydFileIdentity& identity) { mDocumentIdentity = identity; }
    const std::vector<QString>& getSearchPaths() const { return mSearchPaths; }
    const std::vector<QString>& getLoadedFiles() const { return mLoadedFiles; }

    bool addSearchPath(const QString& path);
    bool removeSearchPath(const QString& path);
    // Stored with "/" separators; false when listed already.
    bool addLoadedFile(const QString& path);
    bool isLoadedFile(const QString& path) const;
    void importLoadedFiles(const std::vector<QString>& files);

protected:
    bool pathExits(const QString& path) const;

private:
    void updateWindowTitle() const;

    QString mProjectName;
    QString mPath;
    QString mDocumentFile;
    kydFileIdentity mDocumentIdentity;
    std::vector<QString> mSearchPaths;
    std::vector<QString> mLoadedFiles;
    bool mModified = false;
    oxDMIApplication* mApplication;
};

} // namespace kyd
