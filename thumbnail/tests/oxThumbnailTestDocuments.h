#pragma once

// Project documents built byte by byte for the provider's tests, and a
// stream over bytes in memory that counts its references and can fail.

#include "platform/com/oxCom.h"
#include "platform/jpegscans/testsupport/oxTestJpegScans.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QtEndian>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ox::test {

struct DocumentEntry {
    uint32_t type;
    uint64_t offset;
    uint64_t size;
};

inline QByteArray documentHeader(const QByteArray& text)
{
    QByteArray header = text.left(32);
    header.append(QByteArray(32 - header.size(), '\0'));
    return header;
}

// Header, index and, after them, the payload; an entry whose offset is ~0
// points at the payload with its true size.
inline QByteArray buildDocument(const QByteArray& headerText, std::vector<DocumentEntry> entries,
                                const QByteArray& payload)
{
    const uint64_t payloadOffset = 32 + 4 + 20 * uint64_t(entries.size());
    QByteArray bytes = documentHeader(headerText);
    char word[8];
    qToLittleEndian<quint32>(quint32(entries.size()), word);
    bytes.append(word, 4);
    for (DocumentEntry entry : entries) {
        if (entry.offset == ~uint64_t(0)) {
            entry.offset = payloadOffset;
            entry.size = entry.size ? entry.size : uint64_t(payload.size());
        }
        qToLittleEndian<quint32>(entry.type, word);
        bytes.append(word, 4);
        qToLittleEndian<quint64>(entry.offset, word);
        bytes.append(word, 8);
        qToLittleEndian<quint64>(entry.size, word);
        bytes.append(word, 8);
    }
    return bytes + payload;
}

// A picture red in its top-left quadrant, blue elsewhere.
inline QImage quadrantPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, QColor(255, 0, 0));
    return image;
}

inline QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// The JPEG with its frame header claiming another width.
inline QByteArray withJpegWidth(QByteArray jpeg, uint16_t width)
{
    for (int i = 0; i + 9 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && uint8_t(jpeg[i + 1]) == 0xC0) {
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            break;
        }
    return jpeg;
}

// The picture through libjpeg itself: progressive or baseline, with every
// component at full resolution (4:4:4) or the colour halved both ways (4:2:0).
inline QByteArray libjpegOf(const QImage& picture, bool progressive, bool fullColour)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB888);
    const std::string jpeg =
        libjpegBytes(image.constBits(), image.width(), image.height(), 3, size_t(image.bytesPerLine()),
                     {.quality = 90, .firstSampling = fullColour ? 1 : 2, .progressive = progressive});
    return QByteArray(jpeg.data(), int(jpeg.size()));
}

// The JPEG with its frame header (baseline or progressive) claiming another
// size, and, when padding is given, that many bytes of comments after its
// start marker: a file as large as the frame needs, holding no more picture.
inline QByteArray withJpegFrame(QByteArray jpeg, uint16_t width, uint16_t height, int padding = 0)
{
    for (int i = 2; i + 9 < jpeg.size(); ++i)
        if (uint8_t(jpeg[i]) == 0xFF && (uint8_t(jpeg[i + 1]) == 0xC0 || uint8_t(jpeg[i + 1]) == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            break;
        }
    QByteArray comments;
    while (padding > 0) {
        const int body = std::min(padding, 60000);
        comments.append(char(0xFF)).append(char(0xFE));
        comments.append(char((body + 2) >> 8)).append(char((body + 2) & 0xFF));
        comments.append(QByteArray(body, ' '));
        padding -= body;
    }
    return jpeg.left(2) + comments + jpeg.mid(2);
}

class MemoryStream final : public IStream {
public:
    explicit MemoryStream(QByteArray bytes, int64_t failReadsFrom = -1)
        : mBytes(std::move(bytes)), mFailReadsFrom(failReadsFrom)
    {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IStream) {
            *object = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++mReferences; }
    // The test owns the stream: it is never deleted through Release.
    uint32_t Release() override { return --mReferences; }
    uint32_t references() const { return mReferences; }

    HRESULT Read(void* buffer, uint32_t size, uint32_t* read) override
    {
        if (mFailReadsFrom >= 0 && int64_t(mPosition) + int64_t(size) > mFailReadsFrom)
            return STG_E_READFAULT;
        const uint64_t left = mPosition < uint64_t(mBytes.size()) ? uint64_t(mBytes.size()) - mPosition : 0;
        const uint32_t count = uint32_t(std::min<uint64_t>(size, left));
        std::memcpy(buffer, mBytes.constData() + mPosition, count);
        mPosition += count;
        if (read)
            *read = count;
        return count == size ? S_OK : S_FALSE;
    }
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override
    {
        const int64_t base = origin == STREAM_SEEK_SET   ? 0
                             : origin == STREAM_SEEK_CUR ? int64_t(mPosition)
                                                         : int64_t(mBytes.size());
        if (base + move < 0)
            return STG_E_INVALIDFUNCTION;
        mPosition = uint64_t(base + move);
        if (newPosition)
            *newPosition = mPosition;
        return S_OK;
    }

private:
    QByteArray mBytes;
    int64_t mFailReadsFrom;
    uint64_t mPosition = 0;
    std::atomic<uint32_t> mReferences{1};
};

} // namespace ox::test
