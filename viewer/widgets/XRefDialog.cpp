/*
 * Matches the file paths of a load's tasks to files on disk and shows what is missing or lies
 * outside the known folders. setUnresolvedFiles makes one entry per task, and resolveAll fills
 * entries and tasks together, then redraws the labels and the folder rows. A change of folders by
 * the user updates mSearchPaths, forgets the matches it affects and runs resolveAll again.
 * mSearchPaths holds pointers into mCache, which owns the folder indexes and outlasts a single
 * load. Load events clear the lists and take the project's folders anew, and that works before any
 * widget exists.
 */
#include "viewer/widgets/XRefDialog.h"

#include "ui_XRefDialog.h"

#include "viewer/widgets/KydXRefPathWidget.h"

#include "controlcenter/panels/KydUserPrompts.h"

#include "kernel/application/KydDirectory.h"
#include "kernel/application/kydGUIInterface.h"
#include "kernel/application/oxDMIApplication.h"
#include "kernel/document/kydProject.h"
#include "kernel/loading/kydLoadTask.h"

#include "glview/widgets/oxMovableObject.h"

#include "system/oxDirUtils.h"
#include "system/oxStringUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace kyd {

namespace {

// Qt stacks override cursors, so each one set needs exactly one restore. The destructor gives it
// on every way out of a scope, and a copy would restore twice.
class OverrideCursor {
public:
    explicit OverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

// Takes off one final slash, so that "lib/" and "lib" give the same root.
std::string withoutTrailingSlash(std::string folder)
{
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Devices, pipes and folders named by a model are never opened as parts: a
// FIFO alone would block the load for good.
bool isRegularFile(const std::string& path)
{
    // With an error code the test does not throw: a path that cannot be examined counts as not
    // regular.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

// The real location, links and ".." resolved; empty when it does not exist.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Compares text, so both paths must be canonical. The added slash keeps "/a/lib2/x" from passing
// as inside "/a/lib"; "/" is a case of its own because "//" would start no canonical path. An
// empty path, one that does not exist, is inside nothing.
bool isUnder(const QString& file, const QString& folder)
{
    if (file.isEmpty() || folder.isEmpty())
        return false;
    return folder == QLatin1String("/") || file.startsWith(folder + QLatin1Char('/'));
}

// The label has no parent yet; the layout the caller puts it in gives it one.
QLabel* makeListLabel(const QString& text)
{
    // Paths come from the model: shown as they are, never as rich text.
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

XRefDialog::XRefDialog(oxDMIApplication* application, QWidget*, Qt::WindowFlags flags)
    : GenericDialogContainer(flags | Qt::FramelessWindowHint), mApplication(application)
{}

// The dialog follows every load from the start, but few loads have files to
// list: its widgets are made for the first that does, or when it shows.
void XRefDialog::ensureForm()
{
    if (mForm)
        return;
    mForm = std::make_unique<Ui::XRefDialog>();
    QWidget* content = getContentWidget();
    mForm->setupUi(content);
    setWindowTitle(content->windowTitle());
    setSizeGripEnabled(false);

    mMover = std::make_unique<ox::oxMovableObject>();
    mMover->setExpandOnDlbClick(false);
    mMover->setAnchorObject(mForm->headerFrame, this);

    // Adding the two panes to the splitter takes them out of the form's own layout; the splitter
    // then goes in right below the outside frame. Neither pane can be collapsed, so the handle
    // cannot hide the missing files.
    mSplitter = new QSplitter(Qt::Vertical);
    mSplitter->setOpaqueResize(false);
    mSplitter->addWidget(mForm->missingWidget);
    mSplitter->addWidget(mForm->pahtWidget);
    mSplitter->setCollapsible(0, false);
    mSplitter->setCollapsible(1, false);
    mForm->mainLayout->insertWidget(mForm->mainLayout->indexOf(mForm->outsideFrame) + 1, mSplitter);

    connect(mForm->addPathButton, &QPushButton::clicked, this, &XRefDialog::onAddPathButtonClicked);
    connect(mForm->ignoreButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(mForm->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(mForm->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // No task is set at this point, so this puts the frames and texts in the state of nothing
    // missing.
    updateMissingList();
}

// reset still asks the application for its project, so the application has to be alive here.
XRefDialog::~XRefDialog()
{
    reset();
}

// Without a form nobody can have ticked the box, so the answer is yes.
bool XRefDialog::askAgain() const
{
    return !mForm || !mForm->askAgainCheckBox->isChecked();
}

void XRefDialog::resetAskAgain()
{
    if (mForm)
        mForm->askAgainCheckBox->setChecked(false);
}

// show, open and exec all pass through here, so the form exists before the dialog appears by any
// of them. Hiding makes no form.
void XRefDialog::setVisible(bool visible)
{
    if (visible)
        ensureForm();
    GenericDialogContainer::setVisible(visible);
}

// Deleting a label also takes it out of its layout. The form is not touched, so this works before
// ensureForm too.
void XRefDialog::clearEntries()
{
    mMissingCount = 0;
    qDeleteAll(mMissingLabels);
    mMissingLabels.clear();
    qDeleteAll(mOutsideLabels);
    mOutsideLabels.clear();
    mEntries.clear();
}

// Keeps a pointer to the caller's vector for later searches. The form has to be made before mTasks
// is set: resolveAll returns early while mTasks is null, and otherwise ends in methods that use
// the form unchecked.
void XRefDialog::setUnresolvedFiles(std::vector<LoadTask>& tasks)
{
    const OverrideCursor busy(Qt::BusyCursor);
    ensureForm();
    clearEntries();
    mTasks = &tasks;
    mEntries.assign(tasks.size(), Entry());
    resolveAll();
}

// Both sides are resolved to real locations first, so a link or ".." cannot make a file look
// inside: "/proj/../etc/x" is compared as "/etc/x". A file or folder that does not exist matches
// nothing.
bool XRefDialog::liesInside(const std::string& path, const std::list<QString>& referringFiles) const
{
    const QString file = canonical(QString::fromStdString(path));
    for (const QString& referring : referringFiles)
        if (isUnder(file, canonical(QFileInfo(referring).path())))
            return true;
    for (const Resolver* folder : mSearchPaths)
        if (isUnder(file, canonical(QString::fromStdString(folder->getOriginalRootPath()))))
            return true;
    return false;
}

// Gives each task one of three outcomes: an absolute path to an existing regular file is taken in
// place, a match from an earlier run is kept, and the rest is searched for. Adding a folder
// therefore searches only for what is still missing; removing or moving one must first clear the
// matches it affects, or they would stay.
void XRefDialog::resolveAll()
{
    if (!mTasks)
        return;
    // The search folders go in reversed because the search below runs from the back: the top
    // folder of the list sits last and is tried first of them.
    std::vector<Resolver*> candidates(mSearchPaths.rbegin(), mSearchPaths.rend());
    const size_t searchFolders = candidates.size();
    for (size_t i = 0; i < mEntries.size() && i < mTasks->size(); ++i) {
        LoadTask& task = (*mTasks)[i];
        Entry& entry = mEntries[i];
        const std::string path = task.path.toStdString();
        // Judged anew in each run: a file in place leaves the outside list once the user adds a
        // folder that holds it.
        entry.outside = false;
        if (!ox::oxDirUtils::IsPathRelativeUtf8(path) && ox::oxDirUtils::FileExistsUtf8(path) &&
            isRegularFile(path)) {
            entry.searchPathIndex = -1;
            entry.foundPath = path;
            entry.outside = !liesInside(path, task.files);
            task.resolvedPath = task.path;
            continue;
        }
        if (!entry.foundPath.empty()) {
            task.resolvedPath = QString::fromStdString(entry.foundPath);
            continue;
        }
        // Folders of the referring files go behind the search folders and so are tried before
        // them. One that is a candidate already comes back null and is not added twice; if it is a
        // search folder, it keeps its rank there.
        for (const QString& referring : task.files)
            if (Resolver* resolver =
                    findSearchPath(ox::oxStringUtils::ExtractFolder(referring.toStdString()), candidates))
                candidates.push_back(resolver);

        // The folders beside the referring files first, the last one met
        // first, then the search folders top down; a later folder only wins
        // with a strictly better match. Only regular files count.
        Resolver::tMatchResult best;
        int index = -1;
        for (size_t k = candidates.size(); k-- > 0;) {
            Resolver::tMatchResult result = candidates[k]->resolveXRef(path);
            // Skipped before the comparison, so that a folder or pipe with a good score cannot
            // displace a regular file from another candidate.
            if (result.mType >= Resolver::PartialMatch && !isRegularFile(result.mPath))
                continue;
            // The kind of match decides first, the score only between equal kinds.
            if (result.mType > best.mType || (result.mType == best.mType && result.mScore > best.mScore)) {
                best = std::move(result);
                // Turns the reversed place back into a position in mSearchPaths. With three search
                // folders, k = 2 gives 0, the top one, and k = 0 gives 2; k = 3 and above are
                // folders beside referring files and give -1.
                index = k < searchFolders ? int(searchFolders - 1 - k) : -1;
            }
        }
        const bool found = best.mType >= Resolver::PartialMatch && !best.mPath.empty();
        entry.foundPath = found ? best.mPath : std::string();
        entry.searchPathIndex = found ? index : -1;
        // A missing file gets an empty path here, which also wipes a result from an earlier run.
        task.resolvedPath = QString::fromStdString(entry.foundPath);
        // Drops this task's own folders, so the next task starts from the search folders alone.
        // Their indexes stay in mCache.
        candidates.resize(searchFolders);
    }
    updateMissingList();
    rebuildPathWidgets();
}

// Null means that a candidate covers the folder already, not that something failed.
XRefDialog::Resolver* XRefDialog::findSearchPath(const std::string& folder, const std::vector<Resolver*>& candidates)
{
    const std::string root = withoutTrailingSlash(folder);
    const std::string cleaned = Resolver::CleanFilePath(root);
    for (const Resolver* candidate : candidates)
        if (candidate->getCleanedRootPath() == cleaned)
            return nullptr;
    return cachedOrNewResolver(root, cleaned);
}

// Reuses the index of a folder met before, even one that could not be filled, so the disk is not
// read for it again.
XRefDialog::Resolver* XRefDialog::cachedOrNewResolver(const std::string& root, const std::string& cleaned)
{
    for (Resolver& cached : mCache)
        if (cached.getCleanedRootPath() == cleaned)
            return &cached;
    // Inserting before the first greater root keeps the list ascending, which reset relies on:
    // "/b" goes between "/a" and "/c".
    const auto after = std::find_if(mCache.begin(), mCache.end(),
                                    [&](const Resolver& cached) { return cached.getCleanedRootPath() > cleaned; });
    // A list does not move its elements, so the pointers in mSearchPaths and in the candidates
    // stay valid.
    const auto made = mCache.emplace(after);
    std::vector<const Resolver*> others;
    for (const Resolver& cached : mCache)
        if (&cached != &*made)
            others.push_back(&cached);
    // A folder that cannot be indexed stays listed, marked, and finds nothing.
    (void)made->initializeSearchPath(root, others, mMaxIndexedFiles);
    return &*made;
}

// Puts the folder at the end, the lowest rank, and does not search: callers add all their folders
// first and then run resolveAll once.
bool XRefDialog::addSearchPath(const QString& folder)
{
    const std::string root = withoutTrailingSlash(folder.toStdString());
    const std::string cleaned = Resolver::CleanFilePath(root);
    for (const Resolver* listed : mSearchPaths)
        if (listed->getCleanedRootPath() == cleaned)
            return false;
    // Only a folder new to the list joins the project: "lib/" after "lib"
    // would otherwise stay in the project as a second search folder.
    if (kydProject* project = mApplication ? mApplication->editProject() : nullptr)
        (void)project->addSearchPath(folder);
    mSearchPaths.push_back(cachedOrNewResolver(root, cleaned));
    return true;
}

// The id is a position in mSearchPaths. Matches from the removed folder are forgotten and searched
// for again, and positions behind it move down: after removing 1, an entry at 2 points to 1 and
// one at 0 stays.
void XRefDialog::deletePathWidget(quint64 id)
{
    if (id >= mSearchPaths.size())
        return;
    const OverrideCursor wait(Qt::WaitCursor);
    const int removed = int(id);
    for (Entry& entry : mEntries) {
        if (entry.searchPathIndex == removed) {
            entry.foundPath.clear();
            entry.searchPathIndex = -1;
        } else if (entry.searchPathIndex > removed) {
            --entry.searchPathIndex;
        }
    }
    if (kydProject* project = mApplication ? mApplication->editProject() : nullptr) {
        const QString root = QString::fromStdString(mSearchPaths[id]->getOriginalRootPath());
        // The project keeps folders as they were given, perhaps with a final "/".
        if (!project->removeSearchPath(root))
            (void)project->removeSearchPath(root + QLatin1Char('/'));
    }
    // Only the pointer goes; the index stays in mCache, so adding the folder again in this load is
    // quick.
    mSearchPaths.erase(mSearchPaths.begin() + std::ptrdiff_t(id));
    resolveAll();
}

// Forgets the matches from both folders, since the new order can change which one wins. Other
// folders keep their positions, so their matches stand.
void XRefDialog::swapSearchPaths(size_t first, size_t second)
{
    const OverrideCursor wait(Qt::WaitCursor);
    for (Entry& entry : mEntries) {
        if (entry.searchPathIndex == int(first) || entry.searchPathIndex == int(second)) {
            entry.foundPath.clear();
            entry.searchPathIndex = -1;
        }
    }
    std::swap(mSearchPaths[first], mSearchPaths[second]);
    resolveAll();
}

// The test against 0 has to come first: the id is unsigned, and 0 - 1 would wrap round.
void XRefDialog::goPathWidgetUp(quint64 id)
{
    if (id > 0 && id < mSearchPaths.size())
        swapSearchPaths(size_t(id) - 1, size_t(id));
}

// The last folder stays where it is: with three folders, id 2 gives 3 < 3.
void XRefDialog::goPathWidgetDown(quint64 id)
{
    if (id + 1 < mSearchPaths.size())
        swapSearchPaths(size_t(id), size_t(id) + 1);
}

bool XRefDialog::pickFolders(QWidget*, const QString&, const QString&, std::vector<QString>& folders)
{
    // No desktop shell here offers a picker of several folders; the caller
    // falls back on Qt's dialog of one.
    folders.clear();
    return false;
}

void XRefDialog::onAddPathButtonClicked()
{
    ensureForm();
    // The picker starts at the folder of the first row, if there is one, else at the home document
    // folder.
    QString start = QString::fromStdString(KydDirectory::GetHomeDocumentFolder());
    QLayout* rows = mForm->pathContentLayout;
    if (rows->count() > 0)
        if (auto* first = qobject_cast<KydXRefPathWidget*>(rows->itemAt(0)->widget()))
            start = first->getPath();
    QWidget* owner = mApplication ? mApplication->getGUI() : nullptr;
    const QString title = tr("Please select and add a folder to look for missing elements");
    std::vector<QString> chosen;
    if (!pickFolders(owner, start, title, chosen)) {
        const QString folder = KydUserPrompts::Get().getExistingDirectory(owner, title, start);
        if (!folder.isEmpty())
            chosen.push_back(folder);
    }
    if (chosen.empty()) {
        raise();
        return;
    }
    {
        const OverrideCursor wait(Qt::WaitCursor);
        bool added = false;
        // addSearchPath stands first in the "or": the other way round, the first folder added
        // would keep the rest from being tried.
        for (const QString& folder : chosen)
            if (QFileInfo::exists(folder))
                added = addSearchPath(QDir::cleanPath(folder)) || added;
        if (added)
            resolveAll();
    }
    raise();
}

// Makes all labels anew from the entries; the form must exist. A missing file is listed by the
// path the model gave, an outside one by the path it would be loaded from.
void XRefDialog::updateMissingList()
{
    mMissingCount = 0;
    qDeleteAll(mMissingLabels);
    mMissingLabels.clear();
    qDeleteAll(mOutsideLabels);
    mOutsideLabels.clear();

    auto* missing = static_cast<QVBoxLayout*>(mForm->missingScrollArea->layout());
    auto* outside = static_cast<QVBoxLayout*>(mForm->outsideFrame->layout());
    // mTasks is null when ensureForm calls this for a dialog without tasks.
    for (size_t i = 0; mTasks && i < mEntries.size() && i < mTasks->size(); ++i) {
        const Entry& entry = mEntries[i];
        if (entry.foundPath.empty()) {
            QLabel* label = makeListLabel((*mTasks)[i].path);
            // Goes in before the layout's last item, which so stays at the end.
            missing->insertWidget(missing->count() - 1, label);
            mMissingLabels.push_back(label);
            ++mMissingCount;
        } else if (entry.outside) {
            QLabel* label = makeListLabel(QString::fromStdString(entry.foundPath));
            outside->addWidget(label);
            mOutsideLabels.push_back(label);
        }
    }
    mForm->allLocatedFrame->setVisible(mMissingCount == 0);
    mForm->missingWidget->setVisible(mMissingCount != 0);
    mForm->outsideFrame->setVisible(!mOutsideLabels.empty());
    // The plural ending starts at two: "1 file", "2 files".
    mForm->missingLabel->setText(
        QCoreApplication::translate("", "Unable to load file because external reference files, listed below, could "
                                        "not be located (missing %1 file%2)")
            .arg(mMissingCount)
            .arg(mMissingCount >= 2 ? QStringLiteral("s") : QString()));
    mForm->ignoreButton->setText(mMissingCount != 0 ? QCoreApplication::translate("", "IGNORE AND CONTINUE")
                                                    : QCoreApplication::translate("", "CONTINUE"));
}

// Reuses the rows there are, deletes those left over and adds those lacking. Each row is given its
// position as id again, because the slots take the id it sends as an index into mSearchPaths.
void XRefDialog::rebuildPathWidgets()
{
    QVBoxLayout* layout = mForm->pathContentLayout;
    const auto setUp = [this](KydXRefPathWidget* row, size_t position) {
        const Resolver* folder = mSearchPaths[position];
        row->setPath(QString::fromStdString(folder->getOriginalRootPath()));
        row->setPathId(position);
        row->setButtonsVisible(true);
        row->setEnabled(true);
        row->setIsInitialized(folder->isInitialized());
    };
    size_t next = 0;
    // The index advances only past items that stay: removing a row moves the next one into its
    // place. Items that are not rows are passed over.
    for (int i = 0; i < layout->count();) {
        auto* row = qobject_cast<KydXRefPathWidget*>(layout->itemAt(i)->widget());
        if (!row) {
            ++i;
        } else if (next < mSearchPaths.size()) {
            setUp(row, next++);
            ++i;
        } else {
            layout->removeWidget(row);
            delete row;
        }
    }
    for (; next < mSearchPaths.size(); ++next) {
        auto* row = new KydXRefPathWidget(next, this);
        setUp(row, next);
        // Goes in before the last two items of the layout. Only new rows are connected, as a
        // second connection on a reused row would run each slot twice.
        layout->insertWidget(layout->count() - 2, row);
        connect(row, &KydXRefPathWidget::deletePath, this, &XRefDialog::deletePathWidget);
        connect(row, &KydXRefPathWidget::goUp, this, &XRefDialog::goPathWidgetUp);
        connect(row, &KydXRefPathWidget::goDown, this, &XRefDialog::goPathWidgetDown);
    }
}

// The reset comes first, so the list holds just the folders of the project being loaded, in its
// order.
void XRefDialog::onAppEvent(kydAppEvent event)
{
    if (event == kydAppEventLoading) {
        reset();
        if (kydProject* project = mApplication ? mApplication->editProject() : nullptr) {
            // A copy: adding a folder the project lists already changes nothing, but stays safe.
            const std::vector<QString> folders = project->getSearchPaths();
            for (const QString& folder : folders)
                (void)addSearchPath(folder);
        }
    } else if (event == kydAppEventLoadTakenOver) {
        reset();
    }
}

// Ends the use of the tasks and trims the cache to what the current project can use again. The
// pointers in mSearchPaths go first, because the indexes they point to may be removed below.
void XRefDialog::reset()
{
    mSearchPaths.clear();
    clearEntries();
    mTasks = nullptr;
    std::vector<std::string> kept;
    if (kydProject* project = mApplication ? mApplication->editProject() : nullptr)
        for (const QString& folder : project->getSearchPaths())
            kept.push_back(folder.toStdString());
    // An index stays if its root starts with one of the project's folders; without a project or
    // folders all of them go.
    mCache.remove_if([&](const Resolver& cached) {
        return std::none_of(kept.begin(), kept.end(), [&](const std::string& folder) {
            return ox::oxStringUtils::StartsWith(cached.getOriginalRootPath(), folder);
        });
    });
    // A folder inside a kept one is indexed again from it whenever needed.
    std::string current;
    // The sorted order puts a folder ahead of those inside it. After "/lib", "/lib/parts" is
    // erased, while "/lib2" stays because of the added slash.
    for (auto it = mCache.begin(); it != mCache.end();) {
        const std::string& root = it->getCleanedRootPath();
        if (!current.empty() && ox::oxStringUtils::StartsWith(root, current + "/")) {
            it = mCache.erase(it);
        } else {
            current = root;
            ++it;
        }
    }
}

} // namespace kyd
