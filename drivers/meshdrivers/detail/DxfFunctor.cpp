/*
 * Turns each index pair of a line set into a DXF LINE entity, projecting both ends and mapping
 * them to the page. A line set's text is gathered first and written in one piece, so a failed
 * projection marks the save as failed and writes nothing of that set.
 */
#include "drivers/meshdrivers/detail/DxfFunctor.h"

#include "scenegraph/geometry/oxLine.h"

#include <locale>
#include <sstream>

namespace ox::meshdrivers {

void DxfFunctor::writeLine(const oxLine& line, const int* indices, int indexCount)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    auto point = [&](int vertex, const char* xCode, const char* yCode) -> bool {
        double a = 0.0, b = 0.0;
        if (!project(line, vertex, a, b)) {
            setFailed();
            return false;
        }
        const float fa = float(a), fb = float(b);
        // With mNdcToPage = {100, 0, 0, 50, 100, 50}, the point (0.5, -1) lands at x = 150, y = 0.
        text << xCode << '\n'
             << mNdcToPage[0] * fa + mNdcToPage[1] * fb + mNdcToPage[4] << '\n'
             << yCode << '\n'
             << mNdcToPage[2] * fa + mNdcToPage[3] * fb + mNdcToPage[5] << '\n';
        return true;
    };
    // An odd last index has no partner and is dropped: 5 indices give 2 segments.
    for (int i = 0; i < indexCount / 2; ++i) {
        text << "0\nLINE\n8\n0\n";
        if (!point(indices[2 * i], "10", "20"))
            return;
        text << "30\n0.0\n";
        if (!point(indices[2 * i + 1], "11", "21"))
            return;
        text << "31\n0.0\n";
    }
    writeText(text.str());
}

} // namespace ox::meshdrivers
