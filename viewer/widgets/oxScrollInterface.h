#pragma once

#include "viewer/KydViewerApi.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

namespace ox {

// The base of widgets that fill a scroll area lazily: a burst of scroll
// events ends in one refresh, 10 ms after the last of them.
class KYD_VIEWER_API oxScrollInterface : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshDelayMs = 10;

    oxScrollInterface(QWidget* parent, Qt::WindowFlags flags);
    ~oxScrollInterface() override;

public slots:
    void onScroll(int value);
    // Lays out and fills what became visible.
    virtual void updateNow() = 0;

private:
    QTimer mRefreshTimer;
};

} // namespace ox
