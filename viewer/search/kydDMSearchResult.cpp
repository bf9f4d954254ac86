/*
 * Holds the entries of the last search and turns row indices into instance ids for selecting,
 * framing and dragging. Those three paths go through getResults, which drops invalid indices.
 */
#include "viewer/search/kydDMSearchResult.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/selection/oxDMSelection.h"

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QMimeData>

namespace kyd {

kydDMSearchResult::kydDMSearchResult(oxDMIApplication* application) : mApplication(application) {}

kydDMSearchResult::~kydDMSearchResult() = default;

// Empties the plain pointers before their owners, so that none is left dangling. The hit limit
// survives; a refusal's reason does not.
void kydDMSearchResult::clearResult()
{
    mEntries.clear();
    mOwned.clear();
    mTotal = 0;
    clearError();
}

void kydDMSearchResult::setEntries(std::vector<std::shared_ptr<SearchMatchEntry>> entries, unsigned total)
{
    clearResult();
    mOwned = std::move(entries);
    // The pointers stay valid because mOwned keeps the entries alive, even after the workers
    // release their share.
    for (const auto& entry : mOwned)
        mEntries.push_back(entry.get());
    mTotal = total;
}

// With three entries, the indices {2, -1, 0} give the instances of entries 2 and 0. Repeated
// indices give repeated ids.
void kydDMSearchResult::getResults(const std::vector<int>& indices, std::vector<oxDMInstanceId>& ids) const
{
    ids.clear();
    for (int index : indices)
        if (index >= 0 && size_t(index) < mEntries.size())
            ids.push_back(entry(index).instance);
}

void kydDMSearchResult::selectResults(const std::vector<int>& indices) const
{
    if (!mApplication)
        return;
    std::vector<oxDMInstanceId> ids;
    getResults(indices, ids);
    (void)mApplication->editSelection().setSelectionInstances(ids, Qt::NoModifier, true, false);
}

void kydDMSearchResult::selectResult(int index) const
{
    selectResults({index});
}

void kydDMSearchResult::gotoResults(const std::vector<int>& indices) const
{
    if (!mApplication)
        return;
    std::vector<oxDMInstanceId> ids;
    getResults(indices, ids);
    mApplication->gotoInstances(ids, true);
}

// The payload the model manager reads back (getInstanceFromMimeData).
bool kydDMSearchResult::getMimeData(const std::vector<int>& indices, QMimeData* data) const
{
    std::vector<oxDMInstanceId> ids;
    getResults(indices, ids);
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // The count is taken from the ids, not the indices, so skipped rows cannot make it disagree
    // with what follows. Ids 7 and 9 give 12 bytes: 2, 7, 9.
    stream << qint32(ids.size());
    for (const oxDMInstanceId& id : ids)
        stream << quint32(id.id);
    // Without a target the payload is dropped, and the answer is still true.
    if (data)
        data->setData(QStringLiteral("application/oxdmviewer.searchResults"), payload);
    return true;
}

} // namespace kyd
