/*
 * Arranges items from left to right and starts a new line when the next one does not fit.
 * placeItems does the work for both sides of Qt's layout protocol: heightForWidth runs it to
 * measure only, setGeometry to move the items, so the two agree on the line breaks. The layout
 * owns its item objects, but not the widgets in them.
 */
#include "viewer/widgets/FlowLayout.h"

#include <QtWidgets/QStyle>
#include <QtWidgets/QWidget>

#include <algorithm>

FlowLayout::FlowLayout()
{
    // Negative margins make QLayout take them from the style of the parent widget.
    setContentsMargins(-1, -1, -1, -1);
}

FlowLayout::~FlowLayout()
{
    // QLayout leaves deleting the items to its subclass. The loop ends because takeAt returns null
    // once the list is empty.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    if (mInsertAt >= 0)
        mItems.insert(std::min(mInsertAt, int(mItems.size())), item);
    else
        mItems.append(item);
}

void FlowLayout::addWidgetAt(QWidget* widget, int index)
{
    // QLayout::addWidget wraps the widget and calls addItem, which has no parameter for a
    // position, so the index travels in mInsertAt. It must go back to -1, or later plain adds
    // would be inserted there too. An index past the end appends.
    mInsertAt = index;
    addWidget(widget);
    mInsertAt = -1;
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < mItems.size() ? mItems.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < mItems.size() ? mItems.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return placeItems(QRect(0, 0, width, 0), true);
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    (void)placeItems(rect, false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : mItems)
        size = size.expandedTo(item->minimumSize());
    return size + QSize(2 * margin(), 2 * margin());
}

int FlowLayout::itemSpacingX() const
{
    return spacingOf(mSpacingX, QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::itemSpacingY() const
{
    return spacingOf(mSpacingY, QStyle::PM_LayoutVerticalSpacing);
}

int FlowLayout::spacingOf(int own, QStyle::PixelMetric metric) const
{
    // A spacing of 0 counts as set; only a negative one is inherited. The final cast relies on the
    // parent of a layout being either a widget or another layout.
    if (own >= 0)
        return own;
    QObject* owner = parent();
    if (!owner)
        return -1;
    if (owner->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(owner);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    return static_cast<QLayout*>(owner)->spacing();
}

int FlowLayout::placeItems(const QRect& rect, bool measureOnly) const
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    getContentsMargins(&left, &top, &right, &bottom);
    const QRect area = rect.adjusted(left, top, -right, -bottom);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : mItems) {
        const QWidget* widget = item->widget();
        int spaceX = itemSpacingX();
        if (spaceX == -1 && widget)
            spaceX = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        int spaceY = itemSpacingY();
        if (spaceY == -1 && widget)
            spaceY = widget->style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + spaceX;
        // nextX includes the gap after the item, which must not count towards the fit. In an area
        // 100 wide starting at 0, with items 40 wide and gaps of 10, the second ends at 90 and
        // stays; the third would end at 140 and wraps. The test on lineHeight keeps an item wider
        // than the area from leaving an empty line above it.
        if (nextX - spaceX > area.right() && lineHeight > 0) {
            x = area.x();
            y = y + lineHeight + spaceY;
            nextX = x + hint.width() + spaceX;
            lineHeight = 0;
        }
        if (!measureOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // Measured from the top of rect, so the height does not depend on where the layout sits; y
    // already contains the top margin.
    return y + lineHeight - rect.y() + bottom;
}
