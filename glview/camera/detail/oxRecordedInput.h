#pragma once

#include <QtCore/QPoint>

#include <cstdint>
#include <functional>
#include <set>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintDevice;

namespace ox::detail {

// The input state the node and camera controllers record from Qt events and
// read once per frame: held keys (in increasing key code), mouse points and
// buttons, modifiers.
struct oxRecordedInput {
    enum class MouseChange { None, Pressed, Released, Moved };

    // Records a mouse press, release or move (a move only while a button is
    // held); answers what changed.
    MouseChange recordMouse(const QEvent& event);
    // Press point = the event's position; the current point too when no button
    // was held; the event's buttons are added.
    void pressMouse(const QMouseEvent& event);
    // False when no button is held (the move is ignored).
    bool moveMouse(const QMouseEvent& event);
    // An auto-repeat while some key is held carries nothing new.
    bool isRepeatWhileHeld(const QKeyEvent& event) const;
    // Left with Shift while Right is held (or the mirror): the other arrow is
    // dropped and true is answered; the pressed key is not to be recorded.
    bool dropsOppositeArrow(const QKeyEvent& event);
    void releaseKey(const QKeyEvent& event);
    bool holds(int key) const { return keys.count(key) != 0; }
    bool holdsButton(int button) const { return (buttons & button) != 0; }
    bool hasModifier(int modifier) const { return (modifiers & modifier) != 0; }

    std::set<int> keys;
    QPoint pressPoint;
    QPoint currentPoint;
    int buttons = 0;
    int modifiers = 0;
};

// Pixels in eighths of the paint device's larger side.
float mouseStep(const QPaintDevice* device, int pixels);

// The milliseconds of now - last, capped at 50 so that a pause (or a stalled
// frame) never turns into one big jump.
int cappedElapsedMs(int64_t now, int64_t last);

// The default time base of the controllers: monotonic milliseconds. The
// process clock would follow the CPU load, not the time that passed.
std::function<int64_t()> monotonicClock();

} // namespace ox::detail
