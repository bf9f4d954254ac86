#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QIODevice>

#include <memory>

namespace kyd {

// A sequential device over another device that compresses what is written to
// it and decompresses what is read from it with zlib. The other device is not
// owned; when it is closed, open opens it in the same mode and close closes
// it again. A read stops at the end of the compressed stream and gives the
// bytes read ahead back to the other device, so that it can be read on right
// after the stream.
class KYD_KERNEL_API QtIOCompressor : public QIODevice {
    Q_OBJECT
public:
    enum StreamFormat {
        ZlibFormat = 0,
        GzipFormat = 1,
        RawZipFormat = 2,
    };

    explicit QtIOCompressor(QIODevice* device, int compressionLevel = 6, int bufferSize = 65500);
    ~QtIOCompressor() override;

    // Takes effect at the next open.
    void setStreamFormat(StreamFormat format);
    StreamFormat streamFormat() const;

    bool isSequential() const override { return true; }
    // Exactly one of ReadOnly and WriteOnly.
    [[nodiscard]] bool open(OpenMode mode) override;
    void close() override;
    // 1 while compressed data may still come, else 0: the uncompressed size is
    // unknown until the stream has been read.
    qint64 bytesAvailable() const override;

    // versionText is zlib's version ("1.2.13"): versions 0.x, 1.0.x and 1.1.x
    // write no gzip headers.
    static bool zlibSupportsGzip(const char* versionText);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kyd
