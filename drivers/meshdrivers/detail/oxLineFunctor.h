#pragma once

#include "drivers/meshdrivers/detail/oxCancellableFunctor.h"

#include <cstdint>
#include <string>

namespace ox {
class oxDataStream;
class oxLine;
class oxVectorialMetadata;
} // namespace ox

namespace ox::meshdrivers {

// The common part of the SVG and DXF walks: pass 0 counts the segments of the
// line nodes, pass 1 writes them, projected onto the page of the drawing.
class oxLineFunctor : public oxCancellableFunctor {
public:
    explicit oxLineFunctor(oxProgressNotifierInterface* notifier) : oxCancellableFunctor(notifier) {}

    void onObject(oxSpatial* spatial) override;

    void setPass(int pass) { mPass = pass; }
    void setStream(oxDataStream* stream) { mStream = stream; }
    void setPage(const oxVectorialMetadata& metadata);
    uint32_t segmentTotal() const { return mSegmentTotal; }

protected:
    // Writes the segments of one line node whose buffers are in memory and
    // checked: every index names a vertex.
    virtual void writeLine(const oxLine& line, const int* indices, int indexCount) = 0;
    // The normalised point of a vertex of the line; false when it has none
    // (it lies in the plane of the eye).
    bool project(const oxLine& line, int vertex, double& a, double& b) const;
    // Hands a node's text to the data stream.
    void writeText(const std::string& text);

    float mViewProjection[16] = {};
    float mNdcToPage[6] = {};
    int32_t mPageHeight = 0;
    float mLineWidthScale = 1.0f;

private:
    oxDataStream* mStream = nullptr;
    int mPass = 0;
    uint32_t mSegmentTotal = 0;
};

} // namespace ox::meshdrivers
