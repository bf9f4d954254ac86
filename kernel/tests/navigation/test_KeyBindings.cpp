/*
 * Checks how key names in the settings become key codes, and how held keys become camera deltas.
 * Key events are sent to the view and reach the device, which remembers the held keys; each
 * key-timer tick adds their speed to a pending delta, and beginGetDeltas scales the sum by the
 * frame's time in seconds. Channels 0, 1 and 2 carry forward, right and up. Tests call the tick by
 * hand, so no timing is involved.
 */
#include "kernel/tests/navigation/kydNavigationFixture.h"

#include <QtCore/QMetaEnum>
#include <QtCore/QSettings>
#include <QtGui/QKeyEvent>

namespace kyd::test {
namespace {

class KeyBindings : public NavigationFixture {
protected:
    void press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
    void release(int key)
    {
        QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }
    // One key-timer tick, read before the frame scales it.
    ox::oxGenericCameraController::MoveDelta tick()
    {
        // Drops what earlier ticks left, so that the result holds one tick. Reading with 1000 ms
        // scales by 1 and shows the speed per second unchanged; with nothing pending a default
        // delta is returned.
        device().clearDeltas();
        device().onKeyTimerEvent();
        const auto& deltas = device().beginGetDeltas(1000);
        return deltas.empty() ? ox::oxGenericCameraController::MoveDelta() : deltas.front();
    }
};

TEST_F(KeyBindings, EmptySettingsGetTheSevenDefaults)
{
    const std::pair<const char*, const char*> defaults[] = {
        {"keyboard/forward", "Key_Up"},  {"keyboard/backward", "Key_Down"}, {"keyboard/left", "Key_Left"},
        {"keyboard/right", "Key_Right"}, {"keyboard/up", "Key_PageUp"},     {"keyboard/down", "Key_PageDown"},
        {"keyboard/sprint", "Key_Shift"},
    };
    for (const auto& [key, name] : defaults)
        EXPECT_EQ(app.getSettings().value(key).toString(), QString::fromLatin1(name)) << key;
}

TEST_F(KeyBindings, KeyNamesAreExactQtNamesOfThreeRanges)
{
    struct Row {
        const char* name;
        int code;
    };
    // A code of 0 means that no key was recognised. Case and the Key_ prefix both count. Key_Any
    // is refused although Qt gives it the code of Key_Space, and Key_Back, one past
    // Key_Direction_R, falls just outside a range.
    const Row rows[] = {
        {"Key_Z", 0x5A},        {"key_z", 0},          {"Z", 0},           {"Key_Escape", 0x01000000},
        {"Key_F1", 0x01000030}, {"Key_Space", 0x20},   {"Key_Any", 0},     {"Key_ssharp", 0xDF},
        {"Key_multiply", 0xD7}, {"Key_AsciiTilde", 0x7E}, {"Key_Direction_R", 0x01000060},
        {"Key_Back", 0},        {"", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(KydCommonDevice::string2QtKey(QString::fromLatin1(row.name)), row.code) << "case " << row.name;

    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    int named = 0;
    // Each recognised name adds one. The total guards the limits of the ranges, and it also
    // depends on the names the Qt enumeration declares.
    for (int i = 0; i < keys.keyCount(); ++i)
        named += KydCommonDevice::string2QtKey(QString::fromLatin1(keys.key(i))) != 0;
    EXPECT_EQ(named, 203);
}

TEST_F(KeyBindings, ASettingsNameBindsItsKeyAndAWrongOneBindsNothing)
{
    app.getSettings().setValue("keyboard/forward", "Key_Z");
    app.getSettings().setValue("keyboard/backward", "z");
    // Built only after both settings are written, so that it takes its bindings from them.
    KydArcballDevice rebound(&app, nullptr);
    rebound.setEnabled(true);
    view.installEventFilter(&rebound);
    press(Qt::Key_Z);
    press(Qt::Key_Up);
    rebound.onKeyTimerEvent();
    const auto& deltas = rebound.beginGetDeltas(1000);
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(deltas[0][0], 300.0f) << "Z moves forward, Up no longer does";
    view.removeEventFilter(&rebound);
}

TEST_F(KeyBindings, HeldKeysGiveOneDeltaPerTickAtTheTranslationSpeed)
{
    press(Qt::Key_Up);
    press(Qt::Key_Down);
    // Opposite keys cancel: 300 - 300 = 0.
    EXPECT_EQ(tick()[0], 0.0f);
    EXPECT_EQ(navigation->getTranslationSpeed(), 300.0f);
    release(Qt::Key_Down);
    press(Qt::Key_Shift);
    EXPECT_EQ(tick()[0], 3333.0f);
    EXPECT_EQ(navigation->getTranslationSpeed(), 3333.0f);
    release(Qt::Key_Shift);
    press(Qt::Key_Right);
    press(Qt::Key_PageDown);
    const auto delta = tick();
    // Up has been held since the start of the test, so forward is still there, back at 300 once
    // Shift is released.
    EXPECT_EQ(delta[0], 300.0f);
    EXPECT_EQ(delta[1], 300.0f);
    EXPECT_EQ(delta[2], -300.0f);
}

TEST_F(KeyBindings, TicksBetweenFramesAddUpAndTheFrameScalesThemByItsTime)
{
    press(Qt::Key_Up);
    device().onKeyTimerEvent();
    device().onKeyTimerEvent();
    const auto& deltas = device().beginGetDeltas(16);
    ASSERT_EQ(deltas.size(), 1u);
    // Two ticks of 300 add up to 600 in a single delta; 16 ms of that is 9.6.
    EXPECT_FLOAT_EQ(deltas[0][0], 600.0f * 0.016f);

    device().clearDeltas();
    const Vec3 before = location();
    device().onKeyTimerEvent();
    frame(16);
    expectNear(location() - before, Vec3(0.0f, 300.0f * 0.016f, 0.0f), 1e-4f, "forward along the view");
}

TEST_F(KeyBindings, ADisabledDeviceIgnoresKeysAndForgetsTheHeldOnes)
{
    press(Qt::Key_Up);
    device().setEnabled(false);
    EXPECT_TRUE(device().getHeldKeys().empty());
    press(Qt::Key_Down);
    EXPECT_TRUE(device().getHeldKeys().empty());
    // This tick falls while the device is disabled. That it left nothing behind shows only after
    // enabling, when the deltas are still empty.
    device().onKeyTimerEvent();
    device().setEnabled(true);
    EXPECT_TRUE(device().beginGetDeltas(16).empty());
    release(Qt::Key_Left);
    EXPECT_TRUE(device().getHeldKeys().empty()) << "releasing a key never pressed changes nothing";
}

} // namespace
} // namespace kyd::test
