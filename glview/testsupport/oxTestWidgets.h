#pragma once

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class QImage;
class QWidget;

namespace ox::test {

// Runs the action on the active modal dialog as soon as one is shown (the
// dialog's own event loop then delivers it). A dialog the action left open is
// rejected after five seconds, so a failing test ends instead of hanging.
void WhenModalShown(std::function<void(QWidget* dialog)> action);

// A mouse event delivered to the widget at a position of its own, with the
// matching global position.
bool SendMouse(QWidget* widget, QEvent::Type type, const QPoint& position,
               Qt::MouseButton button = Qt::LeftButton);

// A wheel turn of delta eighths of a degree over the centre of the widget, as
// the window system hands it over: to the deepest widget under the pointer,
// marked spontaneous, so that the application may pass it on to the parents.
void TurnWheelOver(QWidget* widget, int delta);

// Waits until the window can be drawn and grabbed.
bool ShowAndWait(QWidget* window);

// Pixels whose largest channel difference exceeds the tolerance, and the mean
// difference over all channels.
struct ImageDifference {
    int differing = 0;
    double mean = 0.0;
};
ImageDifference CompareImages(const QImage& a, const QImage& b, int tolerance);

// The picture against the reviewed one of that name in the reference folder.
// OX_UPDATE_REFERENCE=1 writes it instead (then review it) and says so in
// `written`.
::testing::AssertionResult MatchesReference(const QImage& shown, const std::string& folder,
                                            const std::string& name, bool& written);

// Records the links handed to the desktop for the schemes it is installed on.
class oxTestUrlHandler : public QObject {
    Q_OBJECT
public:
    explicit oxTestUrlHandler(std::vector<QString> schemes);
    ~oxTestUrlHandler() override;

    std::vector<QUrl> mOpened;

public slots:
    void open(const QUrl& url);

private:
    std::vector<QString> mSchemes;
};

} // namespace ox::test
