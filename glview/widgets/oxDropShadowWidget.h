#pragma once

#include "glview/oxGlViewApi.h"

#include <QtCore/QPoint>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

namespace ox {

// A container that paints a soft drop shadow around the bounding rectangle of
// its visible children, like a raised card. It sets no margins: the content
// leaves room for the shadow. Setters take effect at the next paint.
class OX_GLVIEW_API oxDropShadowWidget : public QWidget {
    Q_OBJECT
public:
    explicit oxDropShadowWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~oxDropShadowWidget() override;

    const QColor& color() const;
    const QPoint& offset() const;
    int blurRadius() const;

    void setColor(const QColor& color);
    void setOffset(const QPoint& offset);
    // The shadow band is twice the radius wide.
    void setBlurRadius(int radius);
    // 0, 1 and 2: blur 3, 5 and 7 shifted down by 2, 3 and 5 pixels; any
    // other level casts no shadow.
    void setElevationLevel(int level);

protected:
    void paintEvent(QPaintEvent* event) override;

    // A four-pass exponential blur of the rectangle (inclusive) of the image,
    // converted to premultiplied ARGB32; alphaOnly blurs the alpha byte only.
    // A radius of 0 or less leaves the converted image as it is.
    QImage blurred(const QImage& image, const QRect& rect, int radius, bool alphaOnly) const;
    void generateGradientImage();

private:
    int mBlurRadius = 0;
    int mShadowSize = 0;
    QPoint mOffset;
    QColor mColor{0, 0, 0, 255};
    bool mStale = true;
    QImage mSideImage;
    QImage mCornerImage;
};

} // namespace ox
