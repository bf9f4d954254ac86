#pragma once

#include <QtGui/QFont>

namespace ox::detail {

// The statistics font. Linux has no Consolas: the fontconfig match for the
// name is arbitrary, so the substitution names the monospace face the
// dependencies install.
inline QFont consolasFont()
{
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"));
        return true;
    }();
    (void)substituted;
    return QFont(QStringLiteral("Consolas"));
}

} // namespace ox::detail
