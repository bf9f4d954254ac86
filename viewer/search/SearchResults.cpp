/*
 * Shows the matches of a search as rows and reports what the user picks among them. setResults
 * stores the position of each entry under Qt::UserRole, and selection, double click and drag all
 * work with these indices, so they hold only for the result the list was filled from. The
 * application's focus is followed from showEvent to hideEvent, and an event filter on the
 * background frame lets the user move the window with the left button.
 */
#include "viewer/search/SearchResults.h"

#include "viewer/search/SearchResultEntry.h"
#include "viewer/search/SearchResultsListWidget.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/search/kydSearchEngine.h"

#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kyd {

namespace {

const char* const kListSheet =
    "QListWidget{background-color:rgb(255,255,255);border:none;font-size:14px;outline:none;}"
    "QListWidget::item{color:rgba(0,0,0,221);}"
    "QListWidget::item:selected{background-color:rgb(238,238,238);}"
    "QListWidget::item:hover:!selected{background-color:rgb(221,221,221);}";

QVBoxLayout* tightColumn(QWidget* owner, const char* name)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

// The nested columns have no margins, so the background frame starts at the window's top left
// corner, which the moving in eventFilter counts on. The window is made without a parent, so no
// parent deletes it.
SearchResults::SearchResults(oxDMIApplication* application, Qt::WindowFlags flags)
    : QWidget(nullptr, flags), mApplication(application)
{
    setObjectName(QStringLiteral("SearchResults"));
    resize(483, 512);
    setMinimumHeight(128);
    setMaximumHeight(512);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWindowTitle(tr("3DTrelk - Search results"));
    // The QListWidget selectors also match classes derived from it, so mList is styled from here.
    setStyleSheet(QString::fromLatin1(kListSheet));
    QVBoxLayout* outer = tightColumn(this, "verticalLayout_2");
    auto* background = new QWidget(this);
    background->setObjectName(QStringLiteral("background"));
    background->setProperty("class", QStringLiteral("background"));
    outer->addWidget(background);
    QVBoxLayout* column = tightColumn(background, "verticalLayout_3");
    mBackgroundFrame = new QFrame(background);
    mBackgroundFrame->setObjectName(QStringLiteral("backgroundFrame"));
    mBackgroundFrame->setFrameShape(QFrame::NoFrame);
    mBackgroundFrame->setFrameShadow(QFrame::Plain);
    mBackgroundFrame->setLineWidth(0);
    QVBoxLayout* listColumn = tightColumn(mBackgroundFrame, "verticalLayout");
    column->addWidget(mBackgroundFrame);
    mFooter = new QWidget(background);
    mFooter->setObjectName(QStringLiteral("footerFrame"));
    mFooter->setMinimumHeight(32);
    auto* footerRow = new QHBoxLayout(mFooter);
    footerRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    footerRow->setSpacing(6);
    footerRow->setContentsMargins(6, 3, 6, 0);
    mShowLabel = new QPushButton(tr("Show all"), mFooter);
    mShowLabel->setObjectName(QStringLiteral("showLabel"));
    mShowLabel->setFlat(true);
    mShowLabel->setCursor(Qt::PointingHandCursor);
    mShowLabel->setProperty("class", QStringList{"linkButton", "textSecondary", "textLeftAlign"});
    footerRow->addWidget(mShowLabel);
    footerRow->addStretch();
    column->addWidget(mFooter);

    mList = new SearchResultsListWidget(application, this, mBackgroundFrame);
    mList->setDropIndicatorShown(false);
    mList->setDragEnabled(true);
    mList->setDragDropMode(QAbstractItemView::DragOnly);
    mList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mList->setContentsMargins(0, 0, 0, 0);
    listColumn->addWidget(mList);
    setAttribute(Qt::WA_TranslucentBackground);
    mBackgroundFrame->installEventFilter(this);
    mList->installEventFilter(this);
    connect(mList, &QListWidget::itemSelectionChanged, this, &SearchResults::onItemSelectionChanged);
    connect(mList, &QListWidget::itemDoubleClicked, this, &SearchResults::onItemDoubleClicked);
    connect(mShowLabel, &QPushButton::clicked, this, &SearchResults::onShowLabelClicked);
}

SearchResults::~SearchResults()
{
    // A window destroyed while shown is hidden by QWidget's destructor, after
    // this class is gone and without hideEvent: the focus changes of that
    // hiding must not reach this object any more.
    if (qApp)
        disconnect(qApp, &QApplication::focusChanged, this, &SearchResults::onAppFocusChanged);
}

// Each row copies what it shows, so the entries need to live only for this call, but none of those
// shown may be null.
void SearchResults::setResults(const std::vector<const SearchMatchEntry*>& entries, unsigned maxHits, bool extend)
{
    const size_t shown = std::min<size_t>(entries.size(), maxHits);
    for (size_t i = 0; i < shown; ++i) {
        auto* item = new QListWidgetItem;
        item->setData(Qt::UserRole, int(i));
        mList->addItem(item);
        // An item without a hint of its own has no width yet: an invalid
        // hint would be ignored and the row drawn at the label's height.
        item->setSizeHint(QSize(std::max(0, item->sizeHint().width()), 30));
        auto* row = new SearchResultEntry(mApplication);
        row->setEntry(*entries[i]);
        // setItemWidget needs an item that is already in the list; the list then owns the row.
        mList->setItemWidget(item, row);
    }
    // The link names the switch it offers, not the mode in force.
    mShowLabel->setText(extend ? QCoreApplication::translate("", "Limit search to current visible space >")
                               : QCoreApplication::translate("", "Extend search to all visible spaces >"));
    // With a footer of 32 pixels, 3 rows ask for 122 and get the minimum of 128, 10 rows get 332,
    // and 20 rows ask for 632 and get the maximum of 512.
    const int height = std::clamp(mFooter->height() + 30 * mList->count(), minimumHeight(), maximumHeight());
    resize(width(), height);
}

// The indices come in row order, whatever order the rows were clicked in.
std::vector<int> SearchResults::selectedIndices() const
{
    std::vector<int> indices;
    for (int row = 0; row < mList->count(); ++row) {
        const QListWidgetItem* item = mList->item(row);
        if (!item->isSelected())
            continue;
        const int index = item->data(Qt::UserRole).toInt();
        if (index >= 0)
            indices.push_back(index);
    }
    return indices;
}

void SearchResults::onItemSelectionChanged()
{
    const std::vector<int> indices = selectedIndices();
    // Clearing the selection is not reported, so a receiver gets no empty vector from here.
    if (!indices.empty())
        emit selectedResultChanged(indices);
}

void SearchResults::onItemDoubleClicked(QListWidgetItem* item)
{
    const int index = item ? item->data(Qt::UserRole).toInt() : -1;
    if (index != -1)
        emit selectedResultDoubleClicked({index});
}

void SearchResults::onShowLabelClicked()
{
    emit showAllToggled();
}

void SearchResults::showEvent(QShowEvent* event)
{
    // UniqueConnection keeps a second show event without a hide between from doubling the
    // connection.
    connect(qApp, &QApplication::focusChanged, this, &SearchResults::onAppFocusChanged, Qt::UniqueConnection);
    QWidget::showEvent(event);
}

void SearchResults::hideEvent(QHideEvent* event)
{
    disconnect(qApp, &QApplication::focusChanged, this, &SearchResults::onAppFocusChanged);
    QWidget::hideEvent(event);
}

// A null now, as when the application loses the focus, skips the loop and hides the window as
// well.
void SearchResults::onAppFocusChanged(QWidget*, QWidget* now)
{
    // Walks up the parents of the new focus widget. The search bar is known by its class name, so
    // renaming the class or its namespace needs this string changed too.
    for (QWidget* widget = now; widget; widget = widget->parentWidget())
        if (qobject_cast<SearchResults*>(widget) || widget->inherits("kyd::SearchBox"))
            return;
    // Set before hide(), so that whoever asks isFocusLost while the window goes already gets true.
    // The timer clears it after 50 ms and does nothing if this object is gone by then.
    mFocusLost = true;
    hide();
    QTimer::singleShot(50, this, &SearchResults::resetFocusLost);
}

void SearchResults::resetFocusLost()
{
    mFocusLost = false;
}

// Tests the present focus instead of a change of it and accepts the focus friends too; mFocusLost
// stays as it is.
void SearchResults::onCheckVisibility()
{
    if (!QApplication::activeWindow())
        hide();
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == this || isAncestorOf(focus))
        return;
    // The friends are raw pointers: clearFocusFriends must run before one of them is deleted.
    for (QWidget* friendWidget : mFocusFriends)
        if (friendWidget && (focus == friendWidget || friendWidget->isAncestorOf(focus)))
            return;
    hide();
}

bool SearchResults::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mBackgroundFrame)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        mDragging = true;
        mPressPoint = mouse->pos();
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        mDragging = false;
        return true;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mDragging && (mouse->pos() - mPressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            // This keeps the grabbed point under the pointer: pressed at (10, 5) and now at (210,
            // 105) on the screen, the window goes to (200, 100).
            move(mouse->globalPos() - mPressPoint);
            update();
        }
        return true;
    }
    default: return false;
    }
}

void SearchResults::onStartDrag()
{
    const std::vector<int> indices = selectedIndices();
    kydSearchEngine* engine = mApplication ? mApplication->getCurrentSearchEngine() : nullptr;
    // The rows carry indices into the engine's current result, so without one there is nothing to
    // drag.
    if (indices.empty() || !engine || !engine->getCurrentResult())
        return;
    // The unique_ptr frees the data when getMimeData refuses; after release() it belongs to the
    // QDrag.
    auto data = std::make_unique<QMimeData>();
    if (!engine->getCurrentResult()->getMimeData(indices, data.get()))
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction | Qt::MoveAction);
}

} // namespace kyd
