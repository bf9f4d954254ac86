/*
 * Turns the indexed segments of one line node into SVG text. The whole group is built in a local
 * string and given to writeText() only at the end, so a vertex that cannot be projected leaves
 * nothing of its node in the output.
 */
#include "drivers/meshdrivers/detail/SvgFunctor.h"

#include "scenegraph/geometry/oxLine.h"

#include <locale>
#include <sstream>

namespace ox::meshdrivers {

void SvgFunctor::writeLine(const oxLine& line, const int* indices, int indexCount)
{
    std::ostringstream text;
    // The classic locale keeps a point as decimal sign; a comma would split one number into two.
    text.imbue(std::locale::classic());
    const Wm4::ColorRGBA& color = line.getColor();
    text << "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke=\"rgb(" << int(color.R() * 255.0f)
         << ',' << int(color.G() * 255.0f) << ',' << int(color.B() * 255.0f) << ")\" stroke-width=\""
         << line.getWidth() / mLineWidthScale;

    // y grows downwards on the page.
    const float height = float(mPageHeight);
    auto point = [&](int vertex) -> bool {
        double a = 0.0, b = 0.0;
        if (!project(line, vertex, a, b)) {
            setFailed();
            return false;
        }
        const float fa = float(a), fb = float(b);
        const float x = mNdcToPage[0] * fa + mNdcToPage[1] * fb + mNdcToPage[4];
        const float y = height - (mNdcToPage[2] * fa + mNdcToPage[3] * fb + mNdcToPage[5]);
        text << x << ',' << y;
        return true;
    };

    int previousEnd = -1;
    bool first = true;
    // Segments are joined by vertex index, not by position. The indices 0,1, 1,2, 5,6 give two
    // paths, M0 L1 L2 and M5 L6. The first round also closes the still open g tag, so at least one
    // segment is required.
    for (int i = 0; i < indexCount / 2; ++i) {
        const int start = indices[2 * i];
        const int end = indices[2 * i + 1];
        if (!first && start == previousEnd) {
            text << 'L';
            if (!point(end))
                return;
            text << ' ';
        } else {
            text << (first ? "\">" : "\"/>") << "\n  <path d=\"M";
            if (!point(start))
                return;
            text << " L";
            if (!point(end))
                return;
            text << ' ';
        }
        first = false;
        previousEnd = end;
    }
    text << "\"/>\n</g>\n";
    writeText(text.str());
}

} // namespace ox::meshdrivers
