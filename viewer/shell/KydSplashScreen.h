#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

class QLabel;

namespace kyd {

// The window that shows the product while the viewer starts: logo, name and
// rights on the left, the picture on the right. Fixed 600 x 480.
class KYD_VIEWER_API KydSplashScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 480;

    explicit KydSplashScreen(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::SplashScreen);
    ~KydSplashScreen() override;

    // Centres the window on the primary screen and shows it.
    void showCentered();
    // The top-left corner that centres widget on screen, both taken with
    // right = left + width - 1, halves rounded toward zero.
    static QPoint CenteredPosition(const QRect& screen, const QRect& widget);

    QLabel* getSoftwareNameLabel() const { return mSoftwareName; }

private:
    QLabel* mSoftwareName = nullptr;
};

} // namespace kyd
