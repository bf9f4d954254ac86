/*
 * Drives widgets from tests by synthetic input and judges what they show. Input helpers build Qt
 * events by hand and deliver them synchronously, so their effect can be checked on return; the
 * modal helper works from timers instead, because a dialog's own loop blocks its caller.
 * MatchesReference relies on CompareImages for its pixel counts and must check sizes before
 * calling it. The URL handler holds its schemes from construction to destruction.
 */
#include "glview/testsupport/oxTestWidgets.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <algorithm>
#include <cstdlib>

namespace ox::test {

// Returns at once and polls every 10 ms, so it must be called before the code that opens the
// dialog and blocks in its loop.
void WhenModalShown(std::function<void(QWidget*)> action)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, action]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        // Stopped before the action runs: an action that spins an event loop would otherwise let
        // the timer fire again and run it twice. deleteLater, because this lambda belongs to the
        // timer being deleted.
        poll->stop();
        poll->deleteLater();
        QPointer<QWidget> guard(modal);
        // Armed before the action, which may itself block. The guard turns null if the dialog is
        // destroyed within the five seconds, and a modal widget that is no QDialog is left alone.
        QTimer::singleShot(5000, [guard]() {
            if (auto* dialog = qobject_cast<QDialog*>(guard.data()); dialog && dialog->isVisible())
                dialog->reject();
        });
        action(modal);
    });
    poll->start();
}

bool SendMouse(QWidget* widget, QEvent::Type type, const QPoint& position, Qt::MouseButton button)
{
    // Qt reports the buttons held after the event: a left press has button and buttons both Left,
    // a release has Left and none, a move has none and Left, which makes it a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(position), QPointF(widget->mapTo(widget->window(), position)),
                      QPointF(widget->mapToGlobal(position)), changed, held, Qt::NoModifier);
    return QApplication::sendEvent(widget, &event);
}

void TurnWheelOver(QWidget* widget, int delta)
{
    QWidget* window = widget->window();
    const QPoint inWindow = widget->mapTo(window, widget->rect().center());
    // childAt gives null where no child covers the point, as when the widget is the window itself.
    QWidget* target = window->childAt(inWindow);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, inWindow);
    QWheelEvent wheel(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent would take the spontaneous mark away again.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(target, &wheel);
}

bool ShowAndWait(QWidget* window)
{
    window->show();
    // False when the window is not exposed before the wait times out; the events still pending,
    // first paints among them, are handled either way.
    const bool exposed = QTest::qWaitForWindowExposed(window);
    QApplication::processEvents();
    return exposed;
}

// Reads b at each position of a, so b must be at least as large. Pixels (10, 20, 30) and (20, 80,
// 30) differ by 10, 60 and 0: with tolerance 48 that counts as one differing pixel and adds 70 to
// the sum.
ImageDifference CompareImages(const QImage& a, const QImage& b, int tolerance)
{
    ImageDifference difference;
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = std::abs(qRed(p) - qRed(q)), dg = std::abs(qGreen(p) - qGreen(q)),
                      db = std::abs(qBlue(p) - qBlue(q));
            sum += dr + dg + db;
            if (std::max({dr, dg, db}) > tolerance)
                ++difference.differing;
        }
    }
    difference.mean = sum / (3.0 * a.width() * a.height());
    return difference;
}

::testing::AssertionResult MatchesReference(const QImage& shown, const std::string& folder, const std::string& name,
                                            bool& written)
{
    const QImage picture = shown.convertToFormat(QImage::Format_RGB32);
    const QString path = QString::fromStdString(folder + "/" + name);
    written = false;
    // The variable's presence alone decides, whatever its value, and no comparison is made in this
    // mode.
    if (std::getenv("OX_UPDATE_REFERENCE")) {
        written = picture.save(path);
        return written ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "cannot write " << name;
    }
    const QImage reference = QImage(path).convertToFormat(QImage::Format_RGB32);
    // A reference that cannot be loaded is a null image of size 0x0, so it fails here for a
    // picture of any real size.
    if (reference.size() != picture.size()) {
        return ::testing::AssertionFailure() << name << ": " << picture.width() << "x" << picture.height()
                                             << " against the reference's " << reference.width() << "x"
                                             << reference.height();
    }
    // Glyph edges may move by a pixel with another font rasteriser.
    const ImageDifference difference = CompareImages(picture, reference, 48);
    // Integer division: a 200x100 picture may have 200 differing pixels and fails at 201. The mean
    // catches a slight shift of the whole picture that stays within the tolerance.
    if (difference.differing > picture.width() * picture.height() / 100 || difference.mean >= 3.0) {
        return ::testing::AssertionFailure() << name << ": " << difference.differing << " pixels differ, mean "
                                             << difference.mean;
    }
    return ::testing::AssertionSuccess();
}

oxTestUrlHandler::oxTestUrlHandler(std::vector<QString> schemes)
    : mSchemes(std::move(schemes))
{
    // Loops over the member, as the parameter has been moved from. Qt calls the slot by its name,
    // so renaming open() breaks this without a compile error.
    for (const QString& scheme : mSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

oxTestUrlHandler::~oxTestUrlHandler()
{
    for (const QString& scheme : mSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void oxTestUrlHandler::open(const QUrl& url)
{
    mOpened.push_back(url);
}

} // namespace ox::test
