/*
 * Lets the user pick names from a source list into a destination list whose row order is the
 * header order. Items are moved between the lists, so a name leaves one as it enters the other,
 * and headersChanged follows the moves. Loading headers from code uses the same moves with that
 * signal blocked. Filling the lists with the model's names needs an application.
 */
#include "controlcenter/panels/HeaderSelectorWidget.h"

#include "ui_HeaderSelectorWidget.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/model/oxDMManager.h"
#include "kernel/search/AttributesDictionary.h"

#include <algorithm>

namespace kyd {

namespace {

QListWidgetItem* makeItem(const QString& name)
{
    auto* item = new QListWidgetItem(name);
    item->setToolTip(name);
    return item;
}

void fill(QListWidget* list, const QStringList& names)
{
    list->clear();
    for (const QString& name : names)
        list->addItem(makeItem(name));
}

} // namespace

HeaderSelectorWidget::HeaderSelectorWidget(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mForm(std::make_unique<Ui::HeaderSelectorWidget>())
{
    mForm->setupUi(this);
}

HeaderSelectorWidget::~HeaderSelectorWidget() = default;

QStringList HeaderSelectorWidget::getAllNames() const
{
    return AllNamesOf(mApplication);
}

// Both kinds of names go into one sorted list, since unique drops only neighbouring duplicates: B,
// A and A, C become A, A, B, C and then A, B, C. Without an application or manager the list is
// empty.
QStringList HeaderSelectorWidget::AllNamesOf(oxDMIApplication* application)
{
    QStringList names;
    const oxDMManager* manager = application ? application->getDMManager() : nullptr;
    const AttributesDictionary* dictionary = manager ? &manager->getAttributesDictionary() : nullptr;
    if (!dictionary)
        return names;
    QStringList instanceNames;
    dictionary->getComponentAttributeNames(names);
    dictionary->getInstanceAttributeNames(instanceNames);
    names += instanceNames;
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

QStringList HeaderSelectorWidget::getHeaders() const
{
    QStringList headers;
    for (int row = 0; row < mForm->mListWidgetColumnDest->count(); ++row)
        headers.append(mForm->mListWidgetColumnDest->item(row)->text());
    return headers;
}

void HeaderSelectorWidget::showHeaders(const QStringList& names)
{
    showHeaders(names, getAllNames());
}

// Unlike setHeaders, this keeps names the model lacks. For the names A, X, A and the model A, B,
// the destination gets A and X and the source keeps B; the second A is found in the destination
// and skipped.
void HeaderSelectorWidget::showHeaders(const QStringList& names, const QStringList& modelNames)
{
    const QSignalBlocker blocker(this);
    clearTo(modelNames);
    QListWidget* exported = mForm->mListWidgetColumnDest;
    for (const QString& name : names) {
        const QList<QListWidgetItem*> available = mForm->mListWidgetColumnSrc->findItems(name, Qt::MatchExactly);
        if (!available.isEmpty())
            addItems({available.first()});
        else if (exported->findItems(name, Qt::MatchExactly).isEmpty())
            exported->addItem(makeItem(name));
    }
}

// Names the model lacks are dropped, and the given order is kept. A repeated name adds its item
// just once.
void HeaderSelectorWidget::setHeaders(const QStringList& names)
{
    const QSignalBlocker blocker(this);
    on_mPushButtonClearAll_pressed();
    QList<QListWidgetItem*> items;
    for (const QString& name : names)
        for (QListWidgetItem* item : mForm->mListWidgetColumnSrc->findItems(name, Qt::MatchExactly))
            if (!items.contains(item))
                items.append(item);
    addItems(items);
}

void HeaderSelectorWidget::moveItems(const QList<QListWidgetItem*>& items, QListWidget* from, QListWidget* to)
{
    for (QListWidgetItem* item : items) {
        // Read anew for each item, since earlier moves shift the rows; -1 means the item is not in
        // this list.
        const int row = from->row(item);
        if (row < 0)
            continue;
        // Lands just before the target's current item, or at its end.
        const int target = to->currentItem() ? to->currentRow() : to->count();
        // takeItem gives up ownership and insertItem takes it. Inserting before the current item
        // pushes that one down, so the order is kept: A and B moved before the current Q in P, Q
        // give P, A, B, Q.
        to->insertItem(target, from->takeItem(row));
    }
    from->update();
    to->update();
}

void HeaderSelectorWidget::addItems(const QList<QListWidgetItem*>& items)
{
    moveItems(items, mForm->mListWidgetColumnSrc, mForm->mListWidgetColumnDest);
    emit headersChanged();
}

void HeaderSelectorWidget::removeItems(const QList<QListWidgetItem*>& items)
{
    moveItems(items, mForm->mListWidgetColumnDest, mForm->mListWidgetColumnSrc);
    emit headersChanged();
}

void HeaderSelectorWidget::on_mPushButtonMvSrcToDest_pressed()
{
    addItems(mForm->mListWidgetColumnSrc->selectedItems());
}

void HeaderSelectorWidget::on_mPushButtonMvDestToSrc_pressed()
{
    removeItems(mForm->mListWidgetColumnDest->selectedItems());
}

void HeaderSelectorWidget::on_mListWidgetColumnSrc_itemDoubleClicked(QListWidgetItem* item)
{
    const QModelIndex current = mForm->mListWidgetColumnSrc->currentIndex();
    addItems({item});
    mForm->mListWidgetColumnSrc->scrollTo(current);
}

void HeaderSelectorWidget::on_mListWidgetColumnDest_itemDoubleClicked(QListWidgetItem* item)
{
    const QModelIndex current = mForm->mListWidgetColumnDest->currentIndex();
    removeItems({item});
    mForm->mListWidgetColumnDest->scrollTo(current);
}

void HeaderSelectorWidget::on_mPushButtonAddAll_pressed()
{
    if (!mApplication)
        return;
    fill(mForm->mListWidgetColumnDest, getAllNames());
    mForm->mListWidgetColumnSrc->clear();
    emit headersChanged();
}

void HeaderSelectorWidget::on_mPushButtonClearAll_pressed()
{
    if (clearTo(getAllNames()))
        emit headersChanged();
}

bool HeaderSelectorWidget::clearTo(const QStringList& modelNames)
{
    // Without an application the lists are left as they are.
    if (!mApplication)
        return false;
    fill(mForm->mListWidgetColumnSrc, modelNames);
    mForm->mListWidgetColumnDest->clear();
    return true;
}

void HeaderSelectorWidget::moveSelection(int offset)
{
    QListWidget* list = mForm->mListWidgetColumnDest;
    for (QListWidgetItem* item : list->selectedItems()) {
        const int row = list->row(item);
        const int target = row + offset;
        if (target < 0 || target >= list->count())
            continue;
        // The row is taken out before the insert, so target counts in the shortened list: A in A,
        // B, C moved by 1 leaves B, C and goes in at 1, giving B, A, C.
        list->insertItem(target, list->takeItem(row));
        // Taking an item out of the list clears its selection; restoring it lets the next press
        // move the same item.
        item->setSelected(true);
    }
    list->update();
    emit headersChanged();
}

void HeaderSelectorWidget::on_mPushButtonUp_pressed()
{
    moveSelection(-1);
}

void HeaderSelectorWidget::on_mPushButtonDown_pressed()
{
    moveSelection(1);
}

} // namespace kyd
