#include "glview/camera/detail/oxRecordedInput.h"

#include "system/oxSystemUtils.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPaintDevice>

#include <algorithm>

namespace ox::detail {

namespace {
constexpr int64_t kMaxElapsedMs = 50;
} // namespace

oxRecordedInput::MouseChange oxRecordedInput::recordMouse(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
        pressMouse(static_cast<const QMouseEvent&>(event));
        return MouseChange::Pressed;
    case QEvent::MouseButtonRelease:
        buttons = 0;
        return MouseChange::Released;
    case QEvent::MouseMove:
        return moveMouse(static_cast<const QMouseEvent&>(event)) ? MouseChange::Moved : MouseChange::None;
    default:
        return MouseChange::None;
    }
}

void oxRecordedInput::pressMouse(const QMouseEvent& event)
{
    pressPoint = event.pos();
    if (buttons == 0)
        currentPoint = event.pos();
    buttons |= int(event.buttons());
}

bool oxRecordedInput::moveMouse(const QMouseEvent& event)
{
    if (buttons == 0)
        return false;
    modifiers = int(event.modifiers());
    currentPoint = event.pos();
    return true;
}

bool oxRecordedInput::isRepeatWhileHeld(const QKeyEvent& event) const
{
    return event.isAutoRepeat() && !keys.empty();
}

bool oxRecordedInput::dropsOppositeArrow(const QKeyEvent& event)
{
    if (!(event.modifiers() & Qt::ShiftModifier))
        return false;
    const int other = event.key() == Qt::Key_Left ? Qt::Key_Right : event.key() == Qt::Key_Right ? Qt::Key_Left : 0;
    if (other == 0 || !holds(other))
        return false;
    keys.erase(other);
    return true;
}

void oxRecordedInput::releaseKey(const QKeyEvent& event)
{
    keys.erase(event.key());
    modifiers &= int(event.modifiers());
}

float mouseStep(const QPaintDevice* device, int pixels)
{
    if (!device)
        return 0.0f;
    const int side = std::max(device->width(), device->height());
    return side > 0 ? float(pixels) / (float(side) * 0.125f) : 0.0f;
}

int cappedElapsedMs(int64_t now, int64_t last)
{
    return int(std::clamp<int64_t>(now - last, 0, kMaxElapsedMs));
}

std::function<int64_t()> monotonicClock()
{
    return [] { return oxSystemUtils::GetTimeBaseMs(); };
}

} // namespace ox::detail
