#pragma once

#include "glview/oxGlViewApi.h"

#include <QtCore/QList>
#include <QtWidgets/QLayout>
#include <QtWidgets/QStyle>

namespace ox {

// Places its widgets from left to right and wraps them onto a new line when
// the next one does not fit, like words of a text; its height depends on its
// width. Filled through addWidget and insertWidget.
class OX_GLVIEW_API oxFlowLayout : public QLayout {
public:
    // -1 takes the style's default margins.
    explicit oxFlowLayout(int margin = -1, QWidget* parent = nullptr);
    ~oxFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    void insertWidget(QWidget* widget, int index);

    // The stored spacing, or the parent's when none was stored.
    int horizontalSpacing() const;
    int verticalSpacing() const;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    // The height the items take in the rectangle; only measured when testOnly.
    int doLayout(const QRect& rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric metric) const;

    QList<QLayoutItem*> mItems;
    int mHorizontalSpacing = -1;
    int mVerticalSpacing = -1;
    int mInsertionIndex = -1;
};

} // namespace ox
