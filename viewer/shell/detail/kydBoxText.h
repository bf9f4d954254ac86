#pragma once

#include <QtCore/QString>

namespace kyd::detail {

// Plain text (a settings error, a driver's message, a file name) for the
// message box, whose text is HTML. Escaping alone is not enough: Qt guesses
// the format, and a line without tags is shown as it stands, entities and
// all. The <qt> element says the text is HTML.
inline QString plainTextAsBoxHtml(const QString& text)
{
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + html + QStringLiteral("</qt>");
}

} // namespace kyd::detail
