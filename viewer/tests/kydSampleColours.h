#pragma once

// The generated sample's two paints as the lit view shows them: hue within
// about 20 degrees of the material's, clearly coloured. The style sheet's
// accents are thin lines and small icons; the model covers a good part of
// the view.

#include <QtGui/QColor>
#include <QtGui/QImage>

namespace kyd::test {

enum class SampleColour { Other, Blue, Orange };

inline SampleColour sampleColour(QRgb pixel)
{
    const QColor colour(pixel);
    if (colour.hsvSaturation() < 90 || colour.value() < 40)
        return SampleColour::Other;
    const int hue = colour.hsvHue();
    if (hue >= 200 && hue <= 235)
        return SampleColour::Blue;
    if (hue >= 15 && hue <= 45)
        return SampleColour::Orange;
    return SampleColour::Other;
}

struct SampleColours {
    int blue = 0;
    int orange = 0;
};

inline SampleColours countSampleColours(const QImage& image)
{
    SampleColours counts;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const SampleColour colour = sampleColour(line[x]);
            counts.blue += colour == SampleColour::Blue ? 1 : 0;
            counts.orange += colour == SampleColour::Orange ? 1 : 0;
        }
    }
    return counts;
}

} // namespace kyd::test
