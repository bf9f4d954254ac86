/*
 * Offers attribute names, or the words and, or and not, for the word being typed, in a popup below
 * the editor. setModel makes the attribute items, onEditing puts the matching ones into the list,
 * and the outcome leaves through wordSelected or wordCancelled. The items belong to two vectors
 * and are only lent to the list, which would delete what it still holds, so they must be taken out
 * before either side goes. The focus is followed from showing the popup until a choice or a
 * cancellation.
 */
#include "viewer/search/kydDMCompleter.h"

#include "viewer/search/detail/kydSearchKeys.h"
#include "viewer/search/kydDMSearchEngine.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace kyd {

namespace {

const char* const kListSheet =
    "QListWidget{background-color:rgb(255,255,255);border:none;font-size:14px;outline:none;}"
    "QListWidget::item{color:rgba(0,0,0,221);}"
    "QListWidget::item:selected{background-color:rgb(238,238,238);}"
    "QListWidget::item:hover:!selected{background-color:rgb(221,221,221);}";

} // namespace

kydCompleterListWidget::kydCompleterListWidget(QWidget* parent) : QListWidget(parent) {}

bool kydCompleterListWidget::event(QEvent* event)
{
    if (detail::holdsSearchKey(event))
        return true;
    return QListWidget::event(event);
}

kydDMCompleter::kydDMCompleter(oxDMIApplication* application, kydDMSearchEngine* engine, QWidget* parent,
                               Qt::WindowFlags flags)
    : kydSearchCompleter(parent, flags | Qt::FramelessWindowHint), mEngine(engine), mApplication(application)
{
    setObjectName(QStringLiteral("uiCompleter"));
    resize(361, 199);
    setWindowTitle(tr("3DTrelk - Search Completer"));
    setStyleSheet(QString::fromLatin1(kListSheet));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(0);
    layout->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    inner->setSpacing(0);
    inner->setContentsMargins(2, 2, 2, 2);
    mList = new kydCompleterListWidget(frame);
    mList->setObjectName(QStringLiteral("uiResults"));
    mList->setFrameShape(QFrame::NoFrame);
    mList->setFrameShadow(QFrame::Plain);
    mList->setLineWidth(0);
    mList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mList->setProperty("showDropIndicator", false);
    mList->setWrapping(false);
    mList->setAlternatingRowColors(false);
    mList->setResizeMode(QListView::Adjust);
    mList->setModelColumn(0);
    mList->setUniformItemSizes(false);
    inner->addWidget(mList);
    connect(mList, &QListWidget::itemDoubleClicked, this, &kydDMCompleter::onItemDoubleClicked);
    setAttribute(Qt::WA_TranslucentBackground);
    for (const char* word : {"and", "or", "not"}) {
        auto item = std::make_unique<QListWidgetItem>(QString::fromLatin1(word));
        // The value 1 marks the keywords; onEditingFinished tells them by it from the attributes,
        // whose unset role reads as 0.
        item->setData(Qt::UserRole, 1);
        mKeywordItems.push_back(std::move(item));
    }
    hide();
}

kydDMCompleter::~kydDMCompleter()
{
    followFocus(false);
    clearModel();
    takeItems();
}

void kydDMCompleter::takeItems()
{
    // takeItem hands the item back without deleting it; the vector that owns it keeps it for the
    // next fill.
    while (mList->count() > 0)
        (void)mList->takeItem(mList->count() - 1);
}

void kydDMCompleter::clearModel()
{
    takeItems();
    // Only now that the list holds none of them may the items be deleted.
    mAttributeItems.clear();
}

void kydDMCompleter::setModel(const AttributesDictionary::Attributes& model)
{
    clearModel();
    // The colon is part of the text, so only a typed word that starts with it can match.
    for (const auto& attribute : model)
        mAttributeItems.push_back(std::make_unique<QListWidgetItem>(QLatin1Char(':') + attribute.first));
}

void kydDMCompleter::followFocus(bool follow)
{
    // Guards against a second connection: onEditing asks for it at each edit that has matches.
    if (follow == mFollowing)
        return;
    mFollowing = follow;
    if (follow)
        connect(qApp, &QApplication::focusChanged, this, &kydDMCompleter::onFocusChanged);
    else
        disconnect(qApp, &QApplication::focusChanged, this, &kydDMCompleter::onFocusChanged);
}

void kydDMCompleter::onEditing(QWidget* editor, const QString& text, int cursor)
{
    const QString part = GetIncompleteWord(text, cursor);
    if (part.isEmpty()) {
        hide();
        return;
    }
    takeItems();
    const QString lowered = part.toLower();
    bool any = false;
    // Both sides are lowered, so ":na" finds ":Name".
    for (const auto& item : mAttributeItems)
        if (item->text().toLower().startsWith(lowered)) {
            mList->addItem(item.get());
            any = true;
        }
    // The keywords stand in only when no attribute matches and the engine allows a boolean here;
    // all three are offered, whatever was typed.
    if (!any && mEngine && mEngine->canInsertBoolean(text, cursor))
        for (const auto& item : mKeywordItems)
            mList->addItem(item.get());
    if (mList->count() == 0) {
        hide();
        return;
    }
    // Placed after the filling, because the height comes from the number of items.
    onMainWidgetMoved(editor);
    mList->sortItems(Qt::AscendingOrder);
    mList->setCurrentRow(0);
    followFocus(true);
    show();
}

void kydDMCompleter::giveFocus()
{
    mList->setFocus(Qt::OtherFocusReason);
    activateWindow();
}

void kydDMCompleter::onMainWidgetMoved(QWidget* editor)
{
    if (!editor)
        return;
    // The popup hangs on the editor's lower edge, exactly as wide as the editor and 25 pixels high
    // for each item, so 100 for four.
    const QPoint left = editor->mapToGlobal(QPoint(0, editor->height()));
    const QPoint right = editor->mapToGlobal(QPoint(editor->width(), editor->height()));
    move(left);
    setMinimumWidth(right.x() - left.x());
    setMaximumWidth(right.x() - left.x());
    resize(right.x() - left.x(), 25 * mList->count());
    setFixedHeight(25 * mList->count());
}

void kydDMCompleter::keyReleaseEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: onEditingCancelled(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: onEditingFinished(); break;
    default: break;
    }
}

void kydDMCompleter::onEditingFinished()
{
    // Stopped before hide(), or the focus change of the hiding could cancel the choice that is
    // about to be sent.
    followFocus(false);
    hide();
    const QList<QListWidgetItem*> selected = mList->selectedItems();
    if (selected.size() != 1)
        return;
    const QListWidgetItem* item = selected.front();
    if (item->data(Qt::UserRole).toInt() == 1) {
        emit wordSelected(QLatin1Char(' ') + item->text());
        return;
    }
    QString word = item->text();
    // Backslashes come first: done after the quotes, this would double the ones just put before
    // them.
    word.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    word.replace(QLatin1Char('"'), QLatin1String("\\\""));
    const bool quoted = std::any_of(word.begin(), word.end(), [](QChar c) {
        return c.isSpace() || c == QLatin1Char('(') || c == QLatin1Char(')');
    });
    // An attribute shown as :Part Name has a space and goes out in quotes; :Name goes as it is.
    if (quoted)
        word = QStringLiteral("\"%1\"").arg(word);
    emit wordSelected(word);
}

void kydDMCompleter::onEditingCancelled()
{
    followFocus(false);
    hide();
    emit wordCancelled();
}

void kydDMCompleter::onFocusChanged(QWidget*, QWidget* now)
{
    // Focus inside the popup, as after giveFocus, keeps it open; a widget elsewhere or none at all
    // cancels.
    if (now && (now == this || isAncestorOf(now)))
        return;
    onEditingCancelled();
}

void kydDMCompleter::onItemDoubleClicked(QListWidgetItem*)
{
    onEditingFinished();
}

} // namespace kyd
