/*
 * Turns view ids and cameras into bytes and back through QDataStream. A reader decodes into a
 * local first and hands it over only when the stream is good and fully used up.
 */
#include "viewer/illustrate/detail/IllustrateViewPayload.h"

#include "kernel/illustrate/CameraData.h"

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>

namespace kyd::detail {

QString viewMimeType()
{
    return QStringLiteral("application/x-com.3dtrelk:view");
}

QByteArray writeViewIdPayload(const IllustrateId& id)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << quint32(id);
    return bytes;
}

bool readViewIdPayload(const QByteArray& bytes, IllustrateId& id)
{
    QDataStream stream(bytes);
    quint32 value = 0;
    stream >> value;
    // Three bytes fail the status, five leave the stream short of its end; exactly four pass.
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return false;
    id = value;
    return true;
}

QByteArray writeCameraPayload(const CameraData& camera)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << camera;
    return bytes;
}

bool readCameraPayload(const QByteArray& bytes, CameraData& camera)
{
    QDataStream stream(bytes);
    CameraData read;
    stream >> read;
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return false;
    camera = read;
    return true;
}

} // namespace kyd::detail
