/*
 * Raises a desktop notification in the constructor and takes it down in the destructor, with mId
 * as the link between the two. It stays 0 unless the service answers with an id, and 0 leaves the
 * destructor nothing to close.
 */
#include "updater/UpdaterNotification.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusInterface>
#include <QtDBus/QDBusReply>

namespace ox {

namespace {

const char* const kService = "org.freedesktop.Notifications";
const char* const kPath = "/org/freedesktop/Notifications";

// The texts of a tray balloon were cut to these lengths; a translation that
// runs longer still fits a notification.
QString cut(const std::string& text, int length)
{
    // The cut comes after decoding, so a two-byte letter such as "é" counts as one and is not
    // split.
    return QString::fromUtf8(text.c_str()).left(length);
}

} // namespace

UpdaterNotification::UpdaterNotification(const std::string& title, const std::string& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface notifications(kService, kPath, kService, bus);
    if (!notifications.isValid())
        return;
    // The integer types are spelled out because D-Bus matches a call by its argument types. The 0
    // asks for a new notification instead of replacing one, and 10000 is the display time in
    // milliseconds.
    const QDBusReply<uint32_t> reply = notifications.call(QStringLiteral("Notify"), QStringLiteral("3DTrelkQor"),
                                                          uint32_t(0), QStringLiteral("3dtrelk"), cut(title, 63),
                                                          cut(text, 255), QStringList(), QVariantMap(), int32_t(10000));
    if (reply.isValid())
        mId = reply.value();
}

UpdaterNotification::~UpdaterNotification()
{
    if (mId == 0)
        return;
    QDBusInterface notifications(kService, kPath, kService, QDBusConnection::sessionBus());
    if (notifications.isValid())
        notifications.call(QStringLiteral("CloseNotification"), mId);
}

} // namespace ox
