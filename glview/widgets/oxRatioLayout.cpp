/*
 * Places one widget inside the margins at a given ratio. The placing happens in setGeometry(),
 * which Qt calls with a new rectangle and the ratio setter calls again with the stored one. Items
 * belong to the layout from addItem() until takeAt() hands them out or the destructor deletes
 * them.
 */
#include "glview/widgets/oxRatioLayout.h"

#include <QtCore/QtGlobal>
#include <QtWidgets/QWidget>

namespace ox {

oxAspectRatioLayout::oxAspectRatioLayout(float aspectRatio, int margin, QWidget* parent)
    : QLayout(parent), mAspectRatio(aspectRatio)
{
    setContentsMargins(margin, margin, margin, margin);
}

oxAspectRatioLayout::~oxAspectRatioLayout()
{
    // Deletes the layout items; the widgets they wrap belong to their parent widget.
    while (!mItems.isEmpty())
        delete mItems.takeLast();
}

void oxAspectRatioLayout::setCentralWidgetAspectRatio(float aspectRatio)
{
    mAspectRatio = aspectRatio;
    setGeometry(geometry());
}

float oxAspectRatioLayout::getCentralWidgetAspectRatio() const
{
    return mAspectRatio;
}

void oxAspectRatioLayout::addItem(QLayoutItem* item)
{
    mItems.append(item);
    if (mItems.size() >= 2)
        qWarning("Too many items (%d) into oxAspectRatioLayout", int(mItems.size()));
}

QLayoutItem* oxAspectRatioLayout::itemAt(int index) const
{
    return index >= 0 && index < mItems.size() ? mItems.at(index) : nullptr;
}

QLayoutItem* oxAspectRatioLayout::takeAt(int index)
{
    // The caller owns the item taken. Null past the end is what stops the usual loop that takes
    // index 0 until nothing is left.
    return index >= 0 && index < mItems.size() ? mItems.takeAt(index) : nullptr;
}

int oxAspectRatioLayout::count() const
{
    return mItems.size();
}

QSize oxAspectRatioLayout::sizeHint() const
{
    // The hint is the present size, so the layout itself never asks for another one.
    return geometry().size();
}

QSize oxAspectRatioLayout::minimumSize() const
{
    QSize size(0, 0);
    if (!mItems.isEmpty() && mItems.first()->widget())
        size = mItems.first()->widget()->minimumSize();
    const QMargins margins = contentsMargins();
    // The widget's own minimum plus the margins; the ratio plays no part.
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

bool oxAspectRatioLayout::hasHeightForWidth() const
{
    return false;
}

int oxAspectRatioLayout::heightForWidth(int) const
{
    return 0;
}

QSize oxAspectRatioLayout::getMaxCentralWidgetSize() const
{
    const QMargins margins = contentsMargins();
    return geometry().size() - QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void oxAspectRatioLayout::setGeometry(const QRect& rect)
{
    // Has to come first: it stores the rectangle that getMaxCentralWidgetSize() reads back through
    // geometry().
    QLayout::setGeometry(rect);
    if (mItems.isEmpty() || !mItems.first()->widget())
        return;
    const QSize area = getMaxCentralWidgetSize();
    const int width = area.width();
    const int height = area.height();
    const QMargins margins = contentsMargins();
    // From the managed widget's origin, not the rectangle's corner.
    QPoint position(margins.left(), margins.top());
    QSize size(width, height);
    if (mAspectRatio > 0.0f) {
        // The wanted shape is wider than the area, so the width limits it. In an area of 400 by
        // 200, ratio 4 gives 400 by 100, moved down by 50; ratio 1 takes the other branch and
        // gives 200 by 200, moved right by 100.
        if (mAspectRatio > float(width) / float(height)) {
            size = QSize(width, int(float(width) / mAspectRatio));
            position.ry() += (height - size.height()) / 2;
        } else {
            size = QSize(int(float(height) * mAspectRatio), height);
            position.rx() += (width - size.width()) / 2;
        }
    }
    mItems.first()->widget()->setGeometry(QRect(position, size));
}

} // namespace ox
