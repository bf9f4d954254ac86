/*
 * Keeps the layout items in one list and flows them line by line in doLayout, which both height
 * queries and real placement go through. heightForWidth runs it as a dry run, setGeometry runs it
 * again to move the widgets, so the height reported and the lines drawn come from the same
 * arithmetic. Spacing is resolved in steps: the stored value, then the parent's, then the style of
 * each widget.
 */
#include "glview/widgets/oxFlowLayout.h"

#include <QtWidgets/QWidget>

#include <algorithm>

namespace ox {

oxFlowLayout::oxFlowLayout(int margin, QWidget* parent)
    : QLayout(parent)
{
    setContentsMargins(margin, margin, margin, margin);
}

// QLayout leaves its items to the subclass, so they are deleted here; takeAt returns null once the
// list is empty, which ends the loop. The widgets belong to their parent widget and are not
// deleted with their items.
oxFlowLayout::~oxFlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void oxFlowLayout::addItem(QLayoutItem* item)
{
    // An index past the end appends, a negative one too.
    if (mInsertionIndex < 0)
        mItems.append(item);
    else
        mItems.insert(std::min(mInsertionIndex, int(mItems.size())), item);
}

void oxFlowLayout::insertWidget(QWidget* widget, int index)
{
    // addWidget wraps the widget in an item and calls back into addItem, which has no index
    // parameter, so the index travels through this member. It must go back to -1 afterwards, or
    // later addWidget calls would insert instead of append.
    mInsertionIndex = index;
    addWidget(widget);
    mInsertionIndex = -1;
}

QLayoutItem* oxFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < mItems.size() ? mItems.at(index) : nullptr;
}

QLayoutItem* oxFlowLayout::takeAt(int index)
{
    return index >= 0 && index < mItems.size() ? mItems.takeAt(index) : nullptr;
}

int oxFlowLayout::count() const
{
    return mItems.size();
}

int oxFlowLayout::horizontalSpacing() const
{
    return mHorizontalSpacing >= 0 ? mHorizontalSpacing : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int oxFlowLayout::verticalSpacing() const
{
    return mVerticalSpacing >= 0 ? mVerticalSpacing : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

// Returns -1 without a parent, which doLayout takes as a request to ask the style of each widget
// instead.
int oxFlowLayout::smartSpacing(QStyle::PixelMetric metric) const
{
    QObject* owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(owner);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    return static_cast<QLayout*>(owner)->spacing();
}

Qt::Orientations oxFlowLayout::expandingDirections() const
{
    return {};
}

bool oxFlowLayout::hasHeightForWidth() const
{
    return true;
}

int oxFlowLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), true);
}

void oxFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

QSize oxFlowLayout::sizeHint() const
{
    return minimumSize();
}

// Wide enough for the widest item and tall enough for the tallest, as if each had a line to
// itself: items of 30x10 and 20x40 with margins of 5 give 40x50.
QSize oxFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : mItems)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int oxFlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    const QMargins margins = contentsMargins();
    const QRect effective = rect.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    int x = effective.x();
    int y = effective.y();
    int lineHeight = 0;
    for (QLayoutItem* item : mItems) {
        QWidget* widget = item->widget();
        // Hidden widgets keep their geometry out of the flow; items without a
        // widget (spacers, nested layouts) are not placed.
        if (!widget || widget->isHidden())
            continue;
        int spaceX = horizontalSpacing();
        if (spaceX == -1)
            spaceX = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int spaceY = verticalSpacing();
        if (spaceY == -1)
            spaceY = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        const QSize hint = item->sizeHint();
        // With no margins, a width of 100, spacing of 5 and three 40x20 widgets, the first two
        // start at x 0 and 45. The third would end at 130, so it wraps to y 25, and the height
        // returned is 45.
        int nextX = x + hint.width() + spaceX;
        // The first item of a line stays on it, however wide.
        if (nextX - spaceX > effective.right() && lineHeight > 0) {
            x = effective.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + margins.bottom();
}

} // namespace ox
