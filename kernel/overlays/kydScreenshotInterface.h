#pragma once

#include "kernel/kydKernelApi.h"

#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <cstdint>
#include <string>

namespace kyd {

class kydVisibilityRenderableInterface;

// Base of the producers of screenshots larger than the view: they draw the
// picture in parts, ask the main batch builder whether a part was drawn
// whole, write the output file and cover every part with the same seamless
// watermark grid. GUI thread.
class KYD_KERNEL_API kydScreenshotInterface {
public:
    virtual ~kydScreenshotInterface();
    kydScreenshotInterface(const kydScreenshotInterface&) = delete;
    kydScreenshotInterface& operator=(const kydScreenshotInterface&) = delete;

    // Starts a picture of width x height pixels written to path; false when
    // it cannot be started.
    virtual bool startScreenshot(const QString& path, int width, int height) = 0;
    // Draws the next part; false once the picture is complete or failed.
    virtual bool continueScreenshot() = 0;

    // Not owned.
    void setBatchBuilder(kydVisibilityRenderableInterface* builder) { mBatchBuilder = builder; }
    kydVisibilityRenderableInterface* getBatchBuilder() const { return mBatchBuilder; }

    // Where the mark comes from.
    static constexpr const char* kWatermarkResource = ":/screenshotWorklow/cameraInterface/watermark.png";
    // The origin of the grid of marks over the whole picture.
    static constexpr int kWatermarkOffsetX = -27;
    static constexpr int kWatermarkOffsetY = -53;

protected:
    kydScreenshotInterface();

    static int getNbPixelComponents() { return 3; }
    // target shows [x, x + w) x [y, y + h) of the whole picture (x, y >= 0).
    void drawWatermark(int x, int y, int w, int h, QImage& target);
    // The mark used from now on; a null image loads the resource again.
    void setWatermarkImage(const QImage& image) { mWatermark = image; }
    const QImage& getWatermarkImage() const { return mWatermark; }
    // Scratch buffers of the image resize, freed with the producer.
    void* editImageBuffer(int index, int bytes);
    QFile& editOutputFile() { return mOutputFile; }

private:
    void freeResources();

    int64_t mReserved0 = 0;
    bool mFlag0 = false;
    void* mImageBuffer1 = nullptr;
    void* mImageBuffer2 = nullptr;
    kydVisibilityRenderableInterface* mBatchBuilder = nullptr;
    std::string mName;
    QFile mOutputFile;
    QImage mWatermark;
    int64_t mReserved1 = 0;
    int32_t mImageBuffer2Size = 0;
    int32_t mImageBuffer1Size = 0;
    int32_t mReserved2 = 0;
    bool mFlag1 = false;
};

} // namespace kyd
