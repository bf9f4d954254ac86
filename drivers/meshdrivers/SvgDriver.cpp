/*
 * Saves a sub-tree's line sets as an SVG page. Both save forms end in saveLineDrawing, which is
 * handed the functor for the segments, svgHeader for the opening and the closing tag as the last
 * text. The file-name form wraps the device form in saveFileSafely. Both load forms only report
 * failure.
 */
#include "drivers/meshdrivers/SvgDriver.h"

#include "drivers/meshdrivers/detail/SvgFunctor.h"
#include "drivers/meshdrivers/detail/oxLineDrawing.h"
#include "drivers/meshdrivers/detail/oxSafeFileWriter.h"
#include "drivers/meshdrivers/oxVectorialMetadata.h"

#include <locale>
#include <sstream>

namespace ox {

namespace {

// Titles come from file names and user text: unescaped, a name could make
// the file malformed or put active markup into a browser.
std::string escapeXml(const std::string& text)
{
    // The input length is only a lower bound for the result. One pass over the input means that
    // the ampersands it adds are not escaped again, and bytes of multi-byte UTF-8 characters match
    // no case and pass unchanged.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string svgHeader(const oxVectorialMetadata& metadata)
{
    // The classic locale keeps a point as the decimal sign and adds no digit grouping, whatever
    // the global locale is.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // The viewBox repeats the page size in millimetres, so one drawing unit is one millimetre: a
    // 210 by 297 page gets "0 0 210 297". The root element stays open here.
    text << "<?xml version=\"1.0\"?>\n"
         << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << metadata.pageWidthInMM << "mm\" height=\""
         << metadata.pageHeightInMM << "mm\" viewBox=\"0 0 " << metadata.pageWidthInMM << ' '
         << metadata.pageHeightInMM << "\" >\n";
    if (!metadata.title.empty())
        text << "<title>" << escapeXml(metadata.title) << "</title>\n";
    if (!metadata.description.empty())
        text << "<desc>" << escapeXml(metadata.description) << "</desc>\n";
    return text.str();
}

} // namespace

SvgDriver::SvgDriver()
{
    mSaveExtensions = {"svg"};
}

SvgDriver::~SvgDriver() = default;

bool SvgDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, oxIoDevice&, oxProgressNotifierInterface*,
                           const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    // Nothing is added to the output list or the catalogue.
    return false;
}

bool SvgDriver::loadMeshes(std::vector<oxPointer<oxObject>>&, const std::string&, oxProgressNotifierInterface*,
                           const oxVariantMapImpl&, oxCatalog<oxImage>&)
{
    return false;
}

bool SvgDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, oxIoDevice& device,
                           oxProgressNotifierInterface* notifier, const oxVariantMapImpl&, bool)
{
    meshdrivers::SvgFunctor functor(notifier);
    return meshdrivers::saveLineDrawing(objects, device, notifier, functor, svgHeader, "</svg>\n");
}

bool SvgDriver::saveMeshes(const std::vector<oxPointer<oxObject>>& objects, const std::string& fileName,
                           oxProgressNotifierInterface* notifier, const oxVariantMapImpl& options, bool append)
{
    // Without page metadata the save ends here, before saveFileSafely is called for the target.
    if (!meshdrivers::drawingMetadata(objects))
        return false;
    return meshdrivers::saveFileSafely(
        fileName, [&](oxIoDevice& device) { return saveMeshes(objects, device, notifier, options, append); });
}

} // namespace ox
