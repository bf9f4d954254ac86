#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

namespace kyd {

// The pop-up that proposes completions while the user types a query; a
// search engine provides its own. The static functions find the word under
// the text cursor, a word being what lies between blanks (QChar::isSpace).
class KYD_KERNEL_API kydSearchCompleter : public QWidget {
    Q_OBJECT
public:
    ~kydSearchCompleter() override;

    // The search text changed: update the proposals, show or hide them.
    virtual void onEditing(QWidget* editor, const QString& text, int cursor) = 0;
    // The user moved into the proposals.
    virtual void giveFocus() = 0;
    // The main window moved or was resized: the pop-up follows it.
    virtual void onMainWidgetMoved(QWidget* mainWidget) = 0;

    // Where the word under the cursor starts; -1 for an empty text or a
    // cursor outside it. A blank just before the cursor starts the word, so
    // that a proposal replaces it too; the first character is never looked
    // at, so a leading blank belongs to the first word.
    static int GetWordStartPosition(const QString& text, int cursor);
    // From the word's start up to the cursor: what the proposals are
    // filtered by. At cursor 0, the first character.
    static QString GetIncompleteWord(const QString& text, int cursor);
    // From the word's start to the next blank after the cursor (or the end):
    // the span a chosen proposal replaces.
    static QString GetCompleteWord(const QString& text, int cursor);

protected:
    kydSearchCompleter(QWidget* parent, Qt::WindowFlags flags);
};

} // namespace kyd
