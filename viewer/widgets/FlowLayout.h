#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QList>
#include <QtWidgets/QLayout>
#include <QtWidgets/QStyle>

// Places its widgets from left to right and wraps them onto new lines like
// the words of a text. An item wider than the rectangle keeps a line of its
// own.
class KYD_VIEWER_API FlowLayout : public QLayout {
public:
    FlowLayout();
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    // Puts the widget at index, so that a recycled widget finds its place
    // again.
    void addWidgetAt(QWidget* widget, int index);
    int count() const override { return int(mItems.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

    // -1 when neither set nor given by a parent.
    int itemSpacingX() const;
    int itemSpacingY() const;

private:
    int spacingOf(int own, QStyle::PixelMetric metric) const;
    // The height needed; moves the items unless only measuring.
    int placeItems(const QRect& rect, bool measureOnly) const;

    QList<QLayoutItem*> mItems;
    int mSpacingX = -1;
    int mSpacingY = -1;
    int mInsertAt = -1;
};
