/*
 * Ties the text field to a completer and to the results window. Key releases other than Escape,
 * Left, Up and Right hand the text and the cursor to the completer's onEditing; the completer
 * answers with wordSelected, which puts the chosen word into the text, or with wordCancelled,
 * which just takes the focus back. Down moves the focus on into the completer or the results list.
 */
#include "viewer/search/SearchLineEdit.h"

#include "viewer/search/SearchResults.h"
#include "viewer/search/SearchResultsListWidget.h"
#include "viewer/search/detail/kydSearchKeys.h"

#include "kernel/search/kydSearchCompleter.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QListWidget>

namespace kyd {

SearchLineEdit::SearchLineEdit(QWidget* parent) : QLineEdit(parent) {}

void SearchLineEdit::setCompleter(kydSearchCompleter* completer)
{
    // The old completer is unbound first, or its choices would still be inserted here.
    if (mCompleter) {
        disconnect(mCompleter, SIGNAL(wordSelected(const QString&)), this, SLOT(insertCompletion(const QString&)));
        disconnect(mCompleter, SIGNAL(wordCancelled()), this, SLOT(onInsertionCancelled()));
    }
    mCompleter = completer;
    if (mCompleter) {
        connect(mCompleter, SIGNAL(wordSelected(const QString&)), this, SLOT(insertCompletion(const QString&)));
        connect(mCompleter, SIGNAL(wordCancelled()), this, SLOT(onInsertionCancelled()));
    }
}

bool SearchLineEdit::event(QEvent* event)
{
    if (detail::holdsSearchKey(event))
        return true;
    return QLineEdit::event(event);
}

void SearchLineEdit::keyReleaseEvent(QKeyEvent* event)
{
    // QWidget's handler ignores the event, which sends it on to the parent; the release of Ctrl+E
    // stops here.
    if (!(event->key() == Qt::Key_E && (event->modifiers() & Qt::ControlModifier)))
        QWidget::keyReleaseEvent(event);
    switch (event->key()) {
    case Qt::Key_Escape:
        if (mCompleter)
            mCompleter->hide();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right: return;
    case Qt::Key_Down:
        if (mCompleter)
            mCompleter->giveFocus();
        if (mResults) {
            if (!mCompleter || !mCompleter->isVisible()) {
                QListWidget* list = mResults->getList();
                list->setFocus(Qt::OtherFocusReason);
                mResults->activateWindow();
                if (list->count() > 0) {
                    list->setCurrentRow(0);
                    // Row 0 may be selected already, and then the list signals nothing; this call
                    // reports it anyway.
                    mResults->onItemSelectionChanged();
                }
            } else {
                mResults->hide();
            }
        }
        break;
    default: break;
    }
    if (mCompleter)
        mCompleter->onEditing(this, text(), cursorPosition());
}

void SearchLineEdit::insertCompletion(const QString& completion)
{
    const QString current = text();
    const int cursor = cursorPosition();
    const int start = kydSearchCompleter::GetWordStartPosition(current, cursor);
    if (start == -1) {
        setText(completion);
        setCursorPosition(completion.size());
    } else {
        const QString word = kydSearchCompleter::GetCompleteWord(current, cursor);
        // With ":name" chosen for the word ":na" in "a :na b", start is 2: "a " and " b" stay
        // around it and the cursor goes to 7.
        setText(current.left(start) + completion + current.right(current.size() - word.size() - start));
        setCursorPosition(start + completion.size());
    }
    setFocus(Qt::ActiveWindowFocusReason);
}

void SearchLineEdit::onInsertionCancelled()
{
    setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace kyd
