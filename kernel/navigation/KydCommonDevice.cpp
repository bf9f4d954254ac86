/*
 * Tracks held keys, turns them into movement on a timer and keeps the pending move delta shared
 * with the derived devices. eventFilter records presses and releases in mHeldKeys; onKeyTimerEvent
 * converts that set into channels 0 to 2 and adds them to mDeltas, where aggregateMoveDelta also
 * sums pointer input. beginGetDeltas then scales the key channels by the frame time. Key codes
 * come from the settings through a name table, and touch gestures suspend picking while they last.
 */
#include "kernel/navigation/KydCommonDevice.h"

#include "kernel/application/oxDMIApplication.h"
#include "kernel/navigation/KydNavigationManager.h"

#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QMetaEnum>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QTouchEvent>
#include <QtGui/QWheelEvent>

namespace kyd {

namespace {

// Links a settings entry to the key name stored there when the entry is missing.
struct KeyBinding {
    const char* settingsKey;
    const char* defaultName;
};

// Table order is also the order in which a key bound twice is resolved.
constexpr KeyBinding kBindings[] = {
    {"keyboard/forward", "Key_Up"},  {"keyboard/backward", "Key_Down"},   {"keyboard/left", "Key_Left"},
    {"keyboard/right", "Key_Right"}, {"keyboard/up", "Key_PageUp"},       {"keyboard/down", "Key_PageDown"},
    {"keyboard/sprint", "Key_Shift"},
};

// Zero lies outside each range, so string2QtKey can return 0 for an unknown name without clashing
// with a key in the table.
bool inNamedRange(int value)
{
    return (value >= 0x01000000 && value <= 0x01000060) || (value >= 0x20 && value <= 0x7E) ||
           (value >= 0xA0 && value <= 0xDF);
}

const QHash<QString, int>& keyNames()
{
    // Built once on first use; the static initialiser runs a single time for all devices.
    static const QHash<QString, int> names = [] {
        QHash<QString, int> table;
        const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
        for (int i = 0; i < keys.keyCount(); ++i) {
            const QString name = QString::fromLatin1(keys.key(i));
            // Key_Any is only another name of Key_Space; settings name the space bar by its own name.
            if (name == QLatin1String("Key_Any") || !inNamedRange(keys.value(i)))
                continue;
            table.insert(name, keys.value(i));
        }
        return table;
    }();
    return names;
}

} // namespace

KydCommonDevice::KydCommonDevice(oxDMIApplication* application, QObject* parent)
    : QObject(parent), mApplication(application), mKeyTimer(std::make_unique<QTimer>())
{
    // About 60 ticks per second, repeating, so movement does not depend on the keyboard's
    // auto-repeat rate.
    mKeyTimer->setInterval(16);
    mKeyTimer->setSingleShot(false);
    connect(mKeyTimer.get(), &QTimer::timeout, this, &KydCommonDevice::onKeyTimerEvent);
    initializeKeyBinding();
}

KydCommonDevice::~KydCommonDevice() = default;

int KydCommonDevice::string2QtKey(const QString& name)
{
    return keyNames().value(name, 0);
}

void KydCommonDevice::initializeKeyBinding()
{
    if (!mApplication)
        return;
    QSettings& settings = mApplication->getSettings();
    for (const KeyBinding& binding : kBindings) {
        // Fills in missing entries only, so a user's choice survives. A stored name that is not in
        // the table resolves to 0 below and leaves that action without a key.
        if (settings.value(QLatin1String(binding.settingsKey)).isNull())
            settings.setValue(QLatin1String(binding.settingsKey), QLatin1String(binding.defaultName));
    }
    // Must list the members in the order of kBindings, because the loop pairs them by index.
    int* const codes[] = {&mForward, &mBackward, &mLeft, &mRight, &mUp, &mDown, &mSprint};
    for (size_t i = 0; i < std::size(kBindings); ++i)
        *codes[i] = string2QtKey(settings.value(QLatin1String(kBindings[i].settingsKey)).toString());
}

void KydCommonDevice::keyEvent(QKeyEvent* event, bool pressed)
{
    if (pressed) {
        if (!mKeyTimer->isActive())
            mKeyTimer->start();
        // A set, so repeated presses of a held key count once.
        mHeldKeys.insert(event->key());
    } else {
        mHeldKeys.erase(event->key());
    }
}

bool KydCommonDevice::eventFilter(QObject*, QEvent* event)
{
    if (mEnabled && event) {
        if (event->type() == QEvent::KeyPress)
            keyEvent(static_cast<QKeyEvent*>(event), true);
        else if (event->type() == QEvent::KeyRelease)
            keyEvent(static_cast<QKeyEvent*>(event), false);
    }
    return false;
}

void KydCommonDevice::dispatchPointerEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        mousePressEvent(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseButtonRelease:
        mouseReleaseEvent(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::MouseMove:
        mouseMoveEvent(static_cast<QMouseEvent*>(event));
        break;
    case QEvent::Wheel:
        wheelEvent(static_cast<QWheelEvent*>(event));
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        touchEvent(static_cast<QTouchEvent*>(event));
        break;
    default:
        break;
    }
}

void KydCommonDevice::onKeyTimerEvent()
{
    if (!mEnabled || mHeldKeys.empty() || !mApplication)
        return;
    KydNavigationManager* navigation = mApplication->getNavigationManager();
    if (!navigation)
        return;
    const float factor = navigation->getSpeedFactor();
    // Set back on each tick, so sprint ends with its key. At factor 1 the speed is 300, or 3333
    // while sprint is held.
    navigation->setTranslationSpeed(factor * 300.0f);
    MoveDelta delta;
    // std::set walks the held keys in ascending code order.
    for (const int key : mHeldKeys) {
        // Unbound actions hold code 0, and a key of 0 would match the first of them.
        if (key == 0)
            continue;
        if (key == mForward)
            delta[0] += 1.0f;
        else if (key == mBackward)
            delta[0] -= 1.0f;
        else if (key == mLeft)
            delta[1] -= 1.0f;
        else if (key == mRight)
            delta[1] += 1.0f;
        else if (key == mUp)
            delta[2] += 1.0f;
        else if (key == mDown)
            delta[2] -= 1.0f;
        else if (key == mSprint)
            navigation->setTranslationSpeed(factor * 3333.0f);
    }
    // Read after the loop so that sprint applies wherever its code falls in the set; opposite keys
    // have cancelled to 0 by then.
    const float speed = navigation->getTranslationSpeed();
    for (int channel = 0; channel < 3; ++channel)
        delta[channel] *= speed;
    if (mDeltas.empty()) {
        mDeltas.push_back(delta);
        return;
    }
    // Only the keyboard channels of the pending delta: the mouse's share of it stays as it was.
    for (int channel = 0; channel < 3; ++channel)
        mDeltas.back()[channel] += delta[channel];
}

void KydCommonDevice::clearKeys()
{
    mHeldKeys.clear();
}

void KydCommonDevice::aggregateMoveDelta(const MoveDelta& delta)
{
    if (mDeltas.empty()) {
        mDeltas.push_back(delta);
        return;
    }
    for (int channel = 0; channel < 12; ++channel)
        mDeltas.back()[channel] += delta[channel];
}

void KydCommonDevice::clearDeltas()
{
    mDeltas.clear();
}

const std::vector<KydCommonDevice::MoveDelta>& KydCommonDevice::beginGetDeltas(int elapsedMs)
{
    // Speed per second becomes distance for this frame: 300 over 20 ms at a scene factor of 1
    // gives 6. Turn, zoom and pan channels are not per-second values and stay as they are.
    const float factor = (mApplication ? mApplication->getSceneUnitsFactor() : 1.0f) * float(elapsedMs) / 1000.0f;
    for (MoveDelta& delta : mDeltas)
        for (int channel = 0; channel < 3; ++channel)
            delta[channel] *= factor;
    return mDeltas;
}

void KydCommonDevice::enabledPicking()
{
    if (mApplication)
        mApplication->editSelection().setPickingEnabled(true);
}

void KydCommonDevice::beginTouchGesture()
{
    mTouchMoved = false;
    if (mApplication)
        mApplication->editSelection().setPickingEnabled(false);
}

void KydCommonDevice::endTouchGesture()
{
    // The zero timer runs from the event loop; with this as its context it is dropped if the
    // device is destroyed first. A tap without motion enables picking at once.
    if (mTouchMoved)
        QTimer::singleShot(0, this, &KydCommonDevice::enabledPicking);
    else
        enabledPicking();
}

} // namespace kyd
