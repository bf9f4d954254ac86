#pragma once

// Checks that a panel shows what it holds: every text whole in its widget,
// and no scroll bar sideways.

#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionComboBox>

#include <gtest/gtest.h>

namespace kyd::test {

// The text a widget shows and the width it has for it; an empty text for a
// widget that shows none.
inline std::pair<QString, int> shownText(const QWidget& widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        // A wrapping label takes the lines it needs; a picture is no text.
        if (label->wordWrap() || !label->pixmap(Qt::ReturnByValue).isNull() || label->textFormat() == Qt::RichText)
            return {};
        return {label->text(), label->contentsRect().width() - 2 * label->margin() - std::max(label->indent(), 0)};
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return {button->text().remove(QLatin1Char('&')), button->contentsRect().width() - icon};
    }
    if (const auto* box = qobject_cast<const QComboBox*>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        return {box->currentText(), field.width()};
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        // A spin box's text is its line edit's.
        return {edit->text(), edit->contentsRect().width() - 4};
    }
    return {};
}

// Every visible text below root fits its widget, in the widget's own font.
inline ::testing::AssertionResult ShowsEveryTextWhole(const QWidget& root)
{
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    bool cut = false;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        auto [text, room] = shownText(*widget);
        // A tab is drawn as a space where tabs are not expanded.
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        const int needed = widget->fontMetrics().horizontalAdvance(text);
        if (!text.isEmpty() && needed > room) {
            if (!cut)
                result = ::testing::AssertionFailure();
            cut = true;
            result << "\n  " << widget->metaObject()->className() << " " << widget->objectName().toStdString()
                   << " shows \"" << text.toStdString() << "\" in " << room << " px of the " << needed
                   << " it needs";
        }
    }
    return result;
}

// No scroll area below root scrolls sideways.
inline ::testing::AssertionResult ScrollsOnlyDownwards(const QWidget& root)
{
    for (const QScrollArea* area : root.findChildren<QScrollArea*>())
        if (area->isVisible() && area->horizontalScrollBar()->isVisible())
            return ::testing::AssertionFailure()
                   << area->objectName().toStdString() << " scrolls sideways: its content needs "
                   << (area->widget() ? area->widget()->minimumSizeHint().width() : 0) << " px of "
                   << area->viewport()->width();
    return ::testing::AssertionSuccess();
}

} // namespace kyd::test
