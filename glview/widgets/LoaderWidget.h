#pragma once

#include "glview/oxGlViewApi.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

namespace ox {

// A busy indicator: plays the library's loader frames centred in itself at 30
// frames per second while shown, restarting at the first frame each time it
// is shown. The frames are read once for all loaders of the process.
class OX_GLVIEW_API LoaderWidget : public QWidget {
    Q_OBJECT
public:
    // Milliseconds of a monotonic time base.
    using Clock = std::function<int64_t()>;

    explicit LoaderWidget(QWidget* parent = nullptr);
    ~LoaderWidget() override;

    // The system's time base unless a test gives another.
    void setClock(Clock clock);

    // Releases the shared frames: every loader then draws nothing, and one
    // made later reads them again.
    static void TerminateLoaderWidgets();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int64_t mStartTime = 0;
    Clock mClock;
};

} // namespace ox
