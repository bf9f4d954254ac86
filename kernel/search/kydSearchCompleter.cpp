/*
 * Finds the word around a text cursor, with blanks as the only separators. Both getters begin with
 * GetWordStartPosition, whose -1 for a bad cursor becomes an empty string.
 */
#include "kernel/search/kydSearchCompleter.h"

namespace kyd {

kydSearchCompleter::kydSearchCompleter(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{}

kydSearchCompleter::~kydSearchCompleter() = default;

int kydSearchCompleter::GetWordStartPosition(const QString& text, int cursor)
{
    if (text.isEmpty() || cursor < 0 || cursor > text.size())
        return -1;
    if (cursor == 0)
        return 0;
    if (text.at(cursor - 1).isSpace())
        return cursor - 1;
    // In "ab cd" with cursor 5, the scan passes index 3, meets the blank at 2 and returns 3.
    for (int position = cursor - 2; position > 0; --position)
        if (text.at(position).isSpace())
            return position + 1;
    return 0;
}

QString kydSearchCompleter::GetIncompleteWord(const QString& text, int cursor)
{
    const int start = GetWordStartPosition(text, cursor);
    if (start < 0)
        return QString();
    // Only cursor 0 gets here, since the other paths return at most cursor - 1.
    if (start == cursor)
        return text.mid(cursor, 1);
    return text.mid(start, cursor - start);
}

QString kydSearchCompleter::GetCompleteWord(const QString& text, int cursor)
{
    const int start = GetWordStartPosition(text, cursor);
    if (start < 0)
        return QString();
    // The size test comes first because at(cursor) is out of range at the end of the text.
    if (cursor == text.size() || text.at(cursor).isSpace())
        return text.mid(start, cursor - start);
    int end = cursor;
    while (end < text.size() && !text.at(end).isSpace())
        ++end;
    return text.mid(start, end - start);
}

} // namespace kyd
