/*
 * A compressing device is checked against zlib itself and against the device underneath it. What
 * the compressor writes is inflated by plain zlib calls, and streams made by zlib's own
 * compression are read through the compressor, so an error made alike in both directions could not
 * hide. Further tests fix which open modes are accepted, who closes the underlying device, where
 * that device stands after reading, and how damaged input is reported. Qt's warnings are caught in
 * a shared list while a ScopedWarnings object lives.
 */
#include "kernel/document/QtIOCompressor.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryFile>

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

namespace kyd {
namespace {

// Qt warnings of the current test.
std::vector<std::string>& warnings()
{
    // A Qt message handler is a plain function without user data, so the list has to be reachable
    // without an object.
    static std::vector<std::string> list;
    return list;
}

void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Other kinds of message are dropped while this handler is installed.
    if (type == QtWarningMsg)
        warnings().push_back(text.toStdString());
}

// Lives as long as warnings are to be collected: the list starts empty, and the handler found at
// construction is put back even when a failed assertion leaves the test early.
class ScopedWarnings {
public:
    ScopedWarnings() : mPrevious(qInstallMessageHandler(recordWarning)) { warnings().clear(); }
    ~ScopedWarnings() { qInstallMessageHandler(mPrevious); }

private:
    QtMessageHandler mPrevious;
};

// Compressible but not trivial: runs of text and a counter.
QByteArray sampleData(int size)
{
    QByteArray data;
    data.reserve(size);
    for (int i = 0; data.size() < size; ++i)
        data += "component " + QByteArray::number(i % 977) + (i % 3 ? " <instance/>\n" : " metadata\n");
    // The last line usually runs past the wanted size, so it is cut to meet it exactly.
    data.truncate(size);
    return data;
}

// zlib's own one-shot compression of the zlib format.
QByteArray zlibCompress(const QByteArray& data)
{
    // The bound is the worst case for this input. compress2 needs that much room and puts the real
    // length into size, to which the array is then cut.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        uLong(data.size()), 6),
              Z_OK);
    out.truncate(int(size));
    return out;
}

// Inflates with zlib itself, independently of the device.
QByteArray inflateWith(const QByteArray& compressed, int windowBits)
{
    // The window bits select the format: 15 expects a zlib header, 31 a gzip header, and -15 raw
    // deflate without one.
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, windowBits), Z_OK);
    // The cast is needed because next_in may be declared without const; inflate does not write to
    // its input.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    char chunk[4096];
    int status = Z_OK;
    // Ends on the stream's end and also on an error. Input that is cut short stops it too, since
    // inflate reports Z_BUF_ERROR once it can make no progress.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        // Appended before the status is looked at, because the call that reports the end can still
        // deliver bytes.
        out.append(chunk, int(sizeof(chunk) - stream.avail_out));
    }
    EXPECT_EQ(status, Z_STREAM_END);
    inflateEnd(&stream);
    return out;
}

TEST(QtIOCompressor, OpensInExactlyOneDirectionAndOnlyOnce)
{
    struct Row {
        const char* name;
        QIODevice::OpenMode deviceMode; // NotOpen: the compressor opens the device
        QIODevice::OpenMode mode;
        bool opens;
        const char* warning;
    };
    // Text on its own carries neither the read nor the write bit, which makes it the case without
    // a direction.
    const Row rows[] = {
        {"read", QIODevice::NotOpen, QIODevice::ReadOnly, true, nullptr},
        {"write", QIODevice::NotOpen, QIODevice::WriteOnly, true, nullptr},
        {"both directions", QIODevice::NotOpen, QIODevice::ReadWrite, false,
         "QtIOCompressor::open: QtIOCompressor can only be opened in the ReadOnly or WriteOnly modes"},
        {"neither direction", QIODevice::NotOpen, QIODevice::Text, false,
         "QtIOCompressor::open: QtIOCompressor can only be opened in the ReadOnly or WriteOnly modes"},
        {"read over an open device", QIODevice::ReadWrite, QIODevice::ReadOnly, true, nullptr},
        {"write over a device open for reading", QIODevice::ReadOnly, QIODevice::WriteOnly, false,
         "QtIOCompressor::open: underlying device must be open in one of the ReadOnly or WriteOnly modes"},
    };
    for (const Row& row : rows) {
        // A new scope in each round, so that a row sees only its own warnings.
        ScopedWarnings scope;
        QByteArray bytes;
        QBuffer device(&bytes);
        if (row.deviceMode != QIODevice::NotOpen) {
            ASSERT_TRUE(device.open(row.deviceMode));
        }
        QtIOCompressor compressor(&device);
        EXPECT_EQ(compressor.open(row.mode), row.opens) << "case " << row.name;
        EXPECT_EQ(compressor.isOpen(), row.opens) << "case " << row.name;
        if (row.warning) {
            // The whole list is compared, so a refused open must warn exactly once.
            EXPECT_EQ(warnings(), std::vector<std::string>{row.warning}) << "case " << row.name;
        }
        if (!row.opens)
            continue;

        // A second open fails and changes nothing.
        EXPECT_FALSE(compressor.open(row.mode)) << "case " << row.name;
        EXPECT_EQ(warnings().back(), "QtIOCompressor::open: device already open") << "case " << row.name;
        // A device the compressor opened is closed with it; one opened by the
        // caller stays open.
        compressor.close();
        EXPECT_FALSE(compressor.isOpen()) << "case " << row.name;
        EXPECT_EQ(device.isOpen(), row.deviceMode != QIODevice::NotOpen) << "case " << row.name;
    }
}

TEST(QtIOCompressor, RoundTripsInEveryFormat)
{
    struct Row {
        const char* name;
        QtIOCompressor::StreamFormat format;
        int windowBits;
        QByteArray magic;
    };
    // The window bits let zlib read each format back on its own, and the magic is how the format's
    // output has to begin.
    const Row rows[] = {
        {"zlib", QtIOCompressor::ZlibFormat, 15, QByteArray("\x78", 1)},
        {"gzip", QtIOCompressor::GzipFormat, 31, QByteArray("\x1f\x8b", 2)},
        {"raw deflate", QtIOCompressor::RawZipFormat, -15, QByteArray()},
    };
    // Larger than the device's buffer, written in uneven pieces.
    const QByteArray data = sampleData(300000);
    for (const Row& row : rows) {
        QByteArray compressed;
        {
            // The inner block ends writer and buffer before the compressed bytes are examined and
            // opened for reading.
            QBuffer device(&compressed);
            QtIOCompressor writer(&device, 9, 4096);
            writer.setStreamFormat(row.format);
            ASSERT_TRUE(writer.open(QIODevice::WriteOnly)) << "case " << row.name;
            // 300000 bytes in steps of 7777 make 39 writes, the last of 4474 bytes. The pieces
            // don't line up with the 4096-byte buffer, so data has to be carried over between
            // writes.
            for (int at = 0; at < data.size(); at += 7777)
                ASSERT_EQ(writer.write(data.mid(at, 7777)), qint64(data.mid(at, 7777).size())) << "case " << row.name;
            writer.close();
        }
        // A quarter is 75000 bytes; output that was merely stored would not get below it.
        EXPECT_LT(compressed.size(), data.size() / 4) << "case " << row.name;
        EXPECT_TRUE(compressed.startsWith(row.magic)) << "case " << row.name;
        EXPECT_EQ(inflateWith(compressed, row.windowBits), data) << "case " << row.name;

        QBuffer device(&compressed);
        QtIOCompressor reader(&device);
        reader.setStreamFormat(row.format);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly)) << "case " << row.name;
        // The size after decompression isn't known beforehand, so this is a yes or no: 1 while
        // there may be more to read, 0 at the end.
        EXPECT_EQ(reader.bytesAvailable(), 1) << "case " << row.name;
        EXPECT_EQ(reader.readAll(), data) << "case " << row.name;
        EXPECT_EQ(reader.bytesAvailable(), 0) << "case " << row.name;
    }
}

TEST(QtIOCompressor, ASmallWriteIsFinishedOnClose)
{
    QByteArray compressed;
    QBuffer device(&compressed);
    QtIOCompressor writer(&device);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    // Four bytes are far less than the buffer holds, so closing has to push them out and end the
    // stream. The inflating helper insists on a proper end.
    ASSERT_EQ(writer.write("dmdb", 4), 4);
    writer.close();
    EXPECT_EQ(inflateWith(compressed, 15), QByteArray("dmdb"));
}

TEST(QtIOCompressor, ReadingStopsRightBehindTheStream)
{
    const QByteArray data = sampleData(20000);
    // The seven bytes behind the stream belong to somebody else and must still be readable from
    // the device afterwards.
    const QByteArray bytes = zlibCompress(data) + "TRAILER";
    struct Row {
        const char* name;
        bool file;
        int bufferSize;
    };
    // A buffer of 65500 bytes is larger than the whole input, so the first read takes in the
    // trailer as well and the reader has to give it back. With 16 bytes the end falls somewhere
    // inside a small read.
    const Row rows[] = {
        {"buffer, read ahead past the end", false, 65500},
        {"buffer, small reads", false, 16},
        {"file, read ahead past the end", true, 65500},
    };
    for (const Row& row : rows) {
        QBuffer buffer;
        buffer.setData(bytes);
        QTemporaryFile file;
        QIODevice* device = &buffer;
        if (row.file) {
            ASSERT_TRUE(file.open());
            ASSERT_EQ(file.write(bytes), bytes.size());
            // Closed so that the open below starts at the first byte again; the temporary file
            // stays on disk until its object is destroyed.
            file.close();
            device = &file;
        }
        ASSERT_TRUE(device->open(QIODevice::ReadOnly)) << "case " << row.name;
        QtIOCompressor reader(device, 6, row.bufferSize);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly)) << "case " << row.name;
        EXPECT_EQ(reader.readAll(), data) << "case " << row.name;
        // The end stays the end.
        char more[16];
        // At the end a read returns 0 and not -1, which is kept for errors, and asking again
        // changes nothing.
        EXPECT_EQ(reader.read(more, sizeof(more)), 0) << "case " << row.name;
        EXPECT_EQ(reader.read(more, sizeof(more)), 0) << "case " << row.name;
        reader.close();
        EXPECT_EQ(device->readAll(), QByteArray("TRAILER")) << "case " << row.name;
    }
}

TEST(QtIOCompressor, AnEmptyDeviceReadsAsNothing)
{
    QBuffer device;
    QtIOCompressor reader(&device);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    // With no input at all the answer is 0 from the start, unlike a device with a stream still to
    // be read.
    EXPECT_EQ(reader.bytesAvailable(), 0);
    EXPECT_TRUE(reader.readAll().isEmpty());
}

TEST(QtIOCompressor, ACorruptStreamFailsWithTheDecompressionError)
{
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    QByteArray damaged = zlibCompress(sampleData(5000));
    // Every third byte from 10 on is changed, up to the last 8. The header and the closing
    // checksum stay whole, so decompression starts normally and meets the damage inside. XOR with
    // a value other than zero is certain to change the byte.
    for (int i = 10; i < damaged.size() - 8; i += 3)
        damaged[i] = char(damaged[i] ^ 0x5A);
    const Row rows[] = {
        {"not zlib at all", QByteArray("<dmdb>plain text, no header</dmdb>")},
        {"damaged inside", damaged},
    };
    for (const Row& row : rows) {
        QBuffer device;
        device.setData(row.bytes);
        QtIOCompressor reader(&device);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly)) << "case " << row.name;
        // Much larger than the 5000 bytes behind the damaged sample, so a few reads are enough to
        // reach the error.
        std::vector<char> out(100000);
        qint64 result = 0;
        // Some bytes may come before the damage is reached; then the error.
        for (int i = 0; i < 10 && result >= 0; ++i)
            result = reader.read(out.data(), qint64(out.size()));
        EXPECT_EQ(result, -1) << "case " << row.name;
        // Only the beginning is fixed, as the rest of the text differs with the kind of damage.
        EXPECT_TRUE(reader.errorString().startsWith("Internal zlib error when decompressing: "))
            << "case " << row.name << ": " << reader.errorString().toStdString();
        // The error persists: a later read must not return to delivering data.
        EXPECT_EQ(reader.read(out.data(), 10), -1) << "case " << row.name;
    }
}

TEST(QtIOCompressor, GzipNeedsZlibFrom1_2)
{
    struct Row {
        const char* version;
        bool gzip;
    };
    // The major number decides first, so "2.0" passes although its minor number is 0, while
    // "1.1.4" fails on its minor number. Null, empty and cut-off versions count as not supporting
    // gzip.
    const Row rows[] = {
        {nullptr, false}, {"", false},       {"1.", false},     {"0.9.8", false}, {"1.0.4", false},
        {"1.1.4", false}, {"1.2.13", true}, {"1.3.1", true}, {"2.0", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(QtIOCompressor::zlibSupportsGzip(row.version), row.gzip)
            << "case " << (row.version ? row.version : "null");
    // The gzip round trip above depends on this being true for the zlib in use.
    EXPECT_TRUE(QtIOCompressor::zlibSupportsGzip(zlibVersion()));
}

} // namespace
} // namespace kyd
