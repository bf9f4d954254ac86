#pragma once

#include "glview/oxGlViewApi.h"

#include <QtCore/QList>
#include <QtWidgets/QLayout>

namespace ox {

// Lays out one central widget, when a ratio is set at that width-to-height
// ratio, as large as fits inside the margins and centred in the free
// direction. A ratio of 0 or less fills the whole area.
class OX_GLVIEW_API oxAspectRatioLayout : public QLayout {
    Q_OBJECT
    Q_PROPERTY(float aspectRatio READ getCentralWidgetAspectRatio WRITE setCentralWidgetAspectRatio)
public:
    // -1 takes the style's default margins.
    explicit oxAspectRatioLayout(float aspectRatio = 0.0f, int margin = -1, QWidget* parent = nullptr);
    ~oxAspectRatioLayout() override;

    // Lays the widget out again at once.
    void setCentralWidgetAspectRatio(float aspectRatio);
    float getCentralWidgetAspectRatio() const;

    // Only the first item is laid out; a further one is kept but warned about.
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

private:
    QSize getMaxCentralWidgetSize() const;

    QList<QLayoutItem*> mItems;
    float mAspectRatio = 0.0f;
};

} // namespace ox
