#pragma once

#include "viewer/KydViewerApi.h"

#include "viewer/mainwindow/GenericDialogContainer.h"

#include "kernel/application/kydAppEventListener.h"

#include "system/oxXRefResolverSearchPath.h"

#include <QtCore/QString>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QSplitter;

namespace Ui {
class XRefDialog;
}

namespace ox {
class oxMovableObject;
}

namespace kyd {

class oxDMIApplication;
struct LoadTask;

// Finds the files that a CAD assembly refers to by paths from elsewhere:
// beside the files that refer to them first, then in the project's search
// folders, which the user adds, orders and removes here. It lists the files
// still missing, and the files it would take from outside all those folders,
// so that a model cannot make the viewer open an arbitrary local file
// unnoticed. Folders are indexed once and the indexes kept between loads.
class KYD_VIEWER_API XRefDialog : public GenericDialogContainer, public kydAppEventListener {
    Q_OBJECT
public:
    // Folders holding more files than this are not indexed and find nothing.
    static constexpr uint64_t kMaxIndexedFiles = 100000;

    struct Entry {
        std::string foundPath;
        // Position of the search folder whose match was taken; -1 in place,
        // beside a referring file, or not found.
        int searchPathIndex = -1;
        // Found in place, outside every referring file's folder and search folder.
        bool outside = false;
    };

    // The application is not owned and must outlive the dialog.
    explicit XRefDialog(oxDMIApplication* application, QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~XRefDialog() override;

    // The tasks are neither copied nor owned: each gets its resolved path
    // (empty when missing) now and whenever the user changes the folders
    // while the dialog runs. They must outlive the dialog's use.
    void setUnresolvedFiles(std::vector<LoadTask>& tasks);
    [[nodiscard]] bool hasMissingFiles() const { return mMissingCount != 0; }
    // Files the dialog would load from outside the folders it searches.
    [[nodiscard]] bool hasOutsideFiles() const { return !mOutsideLabels.empty(); }
    // Whether the user has to see the dialog before the load goes on.
    [[nodiscard]] bool needsConfirmation() const { return hasMissingFiles() || hasOutsideFiles(); }
    // "Don't ask me again" is unchecked.
    [[nodiscard]] bool askAgain() const;
    void resetAskAgain();

    // The folder as given joins the project; false when the dialog lists it already.
    bool addSearchPath(const QString& folder);

    const std::vector<Entry>& getEntries() const { return mEntries; }
    int getMissingCount() const { return mMissingCount; }
    size_t getSearchPathCount() const { return mSearchPaths.size(); }
    const std::vector<QLabel*>& getMissingLabels() const { return mMissingLabels; }
    const std::vector<QLabel*>& getOutsideLabels() const { return mOutsideLabels; }
    // For tests: a smaller limit of files per indexed folder.
    void setMaxIndexedFiles(uint64_t limit) { mMaxIndexedFiles = limit; }

    void onAppEvent(kydAppEvent event) override;
    void setVisible(bool visible) override;

public slots:
    void deletePathWidget(quint64 id);
    void goPathWidgetUp(quint64 id);
    void goPathWidgetDown(quint64 id);
    void onAddPathButtonClicked();

private:
    using Resolver = ox::oxXRefResolverSearchPath;

    void ensureForm();
    void clearEntries();
    void resolveAll();
    Resolver* findSearchPath(const std::string& folder, const std::vector<Resolver*>& candidates);
    Resolver* cachedOrNewResolver(const std::string& folder, const std::string& cleaned);
    void updateMissingList();
    void rebuildPathWidgets();
    void reset();
    bool liesInside(const std::string& path, const std::list<QString>& referringFiles) const;
    void swapSearchPaths(size_t first, size_t second);
    // The folder picker of the desktop shell, where there is one.
    static bool pickFolders(QWidget* owner, const QString& startFolder, const QString& title,
                            std::vector<QString>& folders);

    // Made by ensureForm: the search folders and the entries never need it.
    std::unique_ptr<Ui::XRefDialog> mForm;
    oxDMIApplication* mApplication = nullptr;
    std::vector<LoadTask>* mTasks = nullptr;
    std::vector<Entry> mEntries;
    std::vector<Resolver*> mSearchPaths;
    // Sorted by cleaned root; the list keeps every resolver where it is.
    std::list<Resolver> mCache;
    std::vector<QLabel*> mMissingLabels;
    std::vector<QLabel*> mOutsideLabels;
    int mMissingCount = 0;
    uint64_t mMaxIndexedFiles = kMaxIndexedFiles;
    std::unique_ptr<ox::oxMovableObject> mMover;
    QSplitter* mSplitter = nullptr;
};

} // namespace kyd
