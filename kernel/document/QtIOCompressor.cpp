#include "kernel/document/QtIOCompressor.h"

#include "system/oxAssert.h"

#include <QtCore/QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kyd {

namespace {

enum State {
    NotReadFirstByte = 0,
    InStream = 1,
    EndOfStream = 2,
    NoBytesWritten = 3,
    BytesWritten = 4,
    Closed = 5,
    Error = 6,
};

// zlib counts in uInt: longer requests are handled in parts of this size.
constexpr qint64 kMaxZlibChunk = qint64(std::numeric_limits<uInt>::max());

int windowBits(QtIOCompressor::StreamFormat format)
{
    switch (format) {
    case QtIOCompressor::GzipFormat:
        return 31;
    case QtIOCompressor::RawZipFormat:
        return -15;
    case QtIOCompressor::ZlibFormat:
        break;
    }
    return 15;
}

} // namespace

struct QtIOCompressor::Private {
    QIODevice* device = nullptr;
    int compressionLevel = 6;
    int bufferSize = 65500;
    std::unique_ptr<Bytef[]> buffer;
    z_stream stream{};
    State state = Closed;
    StreamFormat format = ZlibFormat;
    bool managed = false;
};

QtIOCompressor::QtIOCompressor(QIODevice* device, int compressionLevel, int bufferSize) : d(new Private)
{
    OX_ASSERT(bufferSize > 0);
    d->device = device;
    d->compressionLevel = compressionLevel;
    d->bufferSize = std::max(bufferSize, 1);
    d->buffer = std::make_unique<Bytef[]>(size_t(d->bufferSize));
}

QtIOCompressor::~QtIOCompressor()
{
    close();
}

void QtIOCompressor::setStreamFormat(StreamFormat format)
{
    d->format = format;
}

QtIOCompressor::StreamFormat QtIOCompressor::streamFormat() const
{
    return d->format;
}

bool QtIOCompressor::zlibSupportsGzip(const char* versionText)
{
    if (!versionText || std::strlen(versionText) < 3)
        return false;
    if (versionText[0] == '0')
        return false;
    if (versionText[0] == '1' && (versionText[2] == '0' || versionText[2] == '1'))
        return false;
    return true;
}

namespace {

QString zlibErrorText(const char* prefix, int code)
{
    const char* text = zError(code);
    if (text && *text)
        return QString::fromLatin1(prefix) + QString::fromLatin1(text);
    return QString::fromLatin1(prefix) + QStringLiteral(" Unknown error, code ") + QString::number(code);
}

} // namespace

bool QtIOCompressor::open(OpenMode mode)
{
    if (isOpen()) {
        qWarning("QtIOCompressor::open: device already open");
        return false;
    }
    const bool reading = mode & ReadOnly;
    const bool writing = mode & WriteOnly;
    if (reading == writing) {
        qWarning("QtIOCompressor::open: QtIOCompressor can only be opened in the ReadOnly or WriteOnly modes");
        return false;
    }
    if (!d->device) {
        setErrorString(QStringLiteral("Error opening underlying device: no device"));
        return false;
    }

    if (d->device->isOpen()) {
        const OpenMode deviceMode = d->device->openMode();
        if ((reading && !(deviceMode & ReadOnly)) || (writing && !(deviceMode & WriteOnly))) {
            qWarning("QtIOCompressor::open: underlying device must be open in one of the ReadOnly or WriteOnly modes");
            return false;
        }
        d->managed = false;
    } else {
        if (!d->device->open(mode)) {
            setErrorString(QStringLiteral("Error opening underlying device: ") + d->device->errorString());
            return false;
        }
        d->managed = true;
    }

    d->stream = z_stream{};
    int status = Z_OK;
    if (reading) {
        d->state = NotReadFirstByte;
        d->stream.next_in = nullptr;
        d->stream.avail_in = 0;
        if (d->format == GzipFormat && !zlibSupportsGzip(zlibVersion())) {
            setErrorString(QStringLiteral("The gzip format not supported in this version of zlib."));
            status = Z_VERSION_ERROR;
        } else {
            status = d->format == ZlibFormat ? inflateInit(&d->stream)
                                             : inflateInit2(&d->stream, windowBits(d->format));
            if (status != Z_OK)
                setErrorString(zlibErrorText("Internal zlib error: ", status));
        }
    } else {
        d->state = NoBytesWritten;
        status = d->format == ZlibFormat ? deflateInit(&d->stream, d->compressionLevel)
                                         : deflateInit2(&d->stream, d->compressionLevel, Z_DEFLATED,
                                                        windowBits(d->format), 8, Z_DEFAULT_STRATEGY);
        if (status != Z_OK)
            setErrorString(zlibErrorText("Internal zlib error: ", status));
    }
    if (status != Z_OK) {
        // A device opened here for nothing is not left open.
        if (d->managed) {
            d->device->close();
            d->managed = false;
        }
        d->state = Closed;
        return false;
    }
    return QIODevice::open(mode);
}

void QtIOCompressor::close()
{
    if (!isOpen())
        return;
    if (openMode() & ReadOnly) {
        d->state = NotReadFirstByte;
        inflateEnd(&d->stream);
    } else {
        if (d->state == BytesWritten) {
            d->state = NoBytesWritten;
            d->stream.next_in = nullptr;
            d->stream.avail_in = 0;
            int status = Z_OK;
            do {
                d->stream.next_out = d->buffer.get();
                d->stream.avail_out = uInt(d->bufferSize);
                status = deflate(&d->stream, Z_FINISH);
                if (status != Z_OK && status != Z_STREAM_END) {
                    d->state = Error;
                    setErrorString(zlibErrorText("Internal zlib error when compressing: ", status));
                    break;
                }
                const qint64 produced = qint64(d->bufferSize) - qint64(d->stream.avail_out);
                if (produced > 0 && d->device->write(reinterpret_cast<const char*>(d->buffer.get()), produced) !=
                                        produced) {
                    d->state = Error;
                    setErrorString(QStringLiteral("Error writing to underlying device: ") + d->device->errorString());
                    break;
                }
            } while (status != Z_STREAM_END);
        }
        deflateEnd(&d->stream);
    }
    if (d->managed) {
        d->device->close();
        d->managed = false;
    }
    QIODevice::close();
}

qint64 QtIOCompressor::bytesAvailable() const
{
    if (!(openMode() & ReadOnly))
        return 0;
    qint64 available = 0;
    switch (d->state) {
    case NotReadFirstByte:
        available = d->device->bytesAvailable();
        break;
    case InStream:
        available = 1;
        break;
    default:
        break;
    }
    available += QIODevice::bytesAvailable();
    return available > 0 ? 1 : 0;
}

qint64 QtIOCompressor::readData(char* data, qint64 maxSize)
{
    if (d->state == EndOfStream)
        return 0;
    if (d->state == Error)
        return -1;
    if (maxSize <= 0)
        return 0;

    const uInt room = uInt(std::min(maxSize, kMaxZlibChunk));
    d->stream.next_out = reinterpret_cast<Bytef*>(data);
    d->stream.avail_out = room;
    int status = Z_OK;
    do {
        if (d->stream.avail_in == 0) {
            const qint64 read = d->device->read(reinterpret_cast<char*>(d->buffer.get()), d->bufferSize);
            if (read < 0) {
                d->state = Error;
                setErrorString(QStringLiteral("Error reading data from underlying device: ") +
                               d->device->errorString());
                return -1;
            }
            if (read == 0 && d->state == NotReadFirstByte)
                return 0;
            d->state = InStream;
            d->stream.next_in = d->buffer.get();
            d->stream.avail_in = uInt(read);
        }
        status = inflate(&d->stream, Z_SYNC_FLUSH);
        switch (status) {
        case Z_NEED_DICT:
        case Z_DATA_ERROR:
        case Z_MEM_ERROR:
            d->state = Error;
            setErrorString(zlibErrorText("Internal zlib error when decompressing: ", status));
            return -1;
        case Z_BUF_ERROR:
            // The input ran out inside the stream: what was produced before
            // still belongs to the caller.
            return qint64(room - d->stream.avail_out);
        default:
            break;
        }
    } while (d->stream.avail_out != 0 && status != Z_STREAM_END);

    if (status == Z_STREAM_END) {
        d->state = EndOfStream;
        // Bytes read ahead past the stream go back, last first, so that the
        // device stands right behind the compressed data.
        for (uInt i = d->stream.avail_in; i > 0; --i)
            d->device->ungetChar(char(d->stream.next_in[i - 1]));
        d->stream.avail_in = 0;
    }
    return qint64(room - d->stream.avail_out);
}

qint64 QtIOCompressor::writeData(const char* data, qint64 size)
{
    if (size <= 0)
        return 0;
    if (d->state == Error)
        return -1;

    qint64 done = 0;
    while (done < size) {
        const qint64 part = std::min(size - done, kMaxZlibChunk);
        d->stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + done));
        d->stream.avail_in = uInt(part);
        do {
            d->stream.next_out = d->buffer.get();
            d->stream.avail_out = uInt(d->bufferSize);
            const int status = deflate(&d->stream, Z_NO_FLUSH);
            if (status != Z_OK) {
                d->state = Error;
                setErrorString(zlibErrorText("Internal zlib error when compressing: ", status));
                return -1;
            }
            // zlib may keep a small input to itself: close must still finish the stream.
            d->state = BytesWritten;
            const qint64 produced = qint64(d->bufferSize) - qint64(d->stream.avail_out);
            if (produced > 0 &&
                d->device->write(reinterpret_cast<const char*>(d->buffer.get()), produced) != produced) {
                d->state = Error;
                setErrorString(QStringLiteral("Error writing to underlying device: ") + d->device->errorString());
                return -1;
            }
        } while (d->stream.avail_out == 0);
        done += part;
    }
    return size;
}

} // namespace kyd
