/*
 * Writes line sets as SVG text into one stream. openFile needs the export parameters beforehand
 * and writes the header; the stream calls then add groups, and closeFile adds the end tag that
 * completes the XML. Each set is cut, chained and then projected from model space through the
 * world, view and page transforms. Parameters and styles are read while a group is written, so
 * changing them affects later groups, whereas the header keeps the values openFile saw.
 */
#include "contouring/export/SVGExporter.h"

#include "contouring/export/ExportParameters.h"
#include "contouring/export/detail/XmlText.h"
#include "contouring/features/GeometricFeatures.h"
#include "contouring/lines/LineSegmentSet.h"

#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/math/oxGenericTransformation.h"

#include <bit>
#include <charconv>
#include <fstream>

namespace ctr {

namespace {

// The drawing's lines end in CR LF whatever the platform.
const char* const kEndOfLine = "\r\n";
const char* const kSvgNamespace = "http://www.w3.org/2000/svg";

// General notation, 6 significant digits, classic locale ("%g" without the locale).
std::string number(float value)
{
    // Results such as -1.17549e-38 take 12 characters, so the buffer cannot run out and the error
    // code needs no check. 148.5 stays 148.5, and 1234567 becomes 1.23457e+06.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), double(value), std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

// Expects 0 to 1 and truncates: 0.5 gives 127.5 and so 127.
unsigned colourComponent(float c)
{
    return unsigned(c * 255.0f);
}

struct PageMapper {
    const ExportParameters& parameters;
    const ox::oxGenericTransformation<float>& world;

    void write(std::ostream& out, const Wm4::Vector3<float>& model) const
    {
        const Wm4::Vector3<float> p = world.ApplyForward(model, true);
        const Wm4::Vector4<float> h = Wm4::Vector4<float>(p[0], p[1], p[2], 1.0f) * parameters.getViewProjection();
        const float x = h[0] / h[3], y = h[1] / h[3];
        const Transform2D& t = parameters.getNDCToPageTransform();
        const float pageX = t.m00 * x + t.m01 * y + t.tx;
        // SVG counts y downwards from the top edge, the page transform upwards from the bottom,
        // hence the subtraction: on a 297 mm page a fitted y of 297 becomes 0.
        const float pageY = parameters.getPageSizeInMM()[1] - (t.m10 * x + t.m11 * y + t.ty);
        out << number(pageX) << ',' << number(pageY);
    }
};

} // namespace

struct SVGExporter::Data {
    std::string fileName;
    std::string title = "Illustration";
    std::string description;
    std::ofstream stream;
    std::unique_ptr<ExportParameters> parameters;
    std::map<std::string, SVGLineStyle> styles;
};

SVGExporter::SVGExporter() : mData(std::make_unique<Data>())
{
    mData->styles["silhouette"] = SVGLineStyle{Wm4::ColorRGB(0.0f, 0.0f, 0.0f), 0.2f};
    // The float one step below the nearest to 2/15 (bit pattern 3E088888).
    mData->styles["crease"] = SVGLineStyle{Wm4::ColorRGB(0.0f, 0.0f, 0.0f), std::bit_cast<float>(0x3E088888u)};
}

SVGExporter::~SVGExporter() = default;

void SVGExporter::setTitle(const std::string& title)
{
    mData->title = title;
}

void SVGExporter::setDescription(const std::string& description)
{
    mData->description = description;
}

void SVGExporter::setExportParameters(const ExportParameters& parameters)
{
    mData->parameters = std::make_unique<ExportParameters>(parameters);
}

void SVGExporter::setLineStyle(const std::string& name, const SVGLineStyle& style)
{
    mData->styles[name] = style;
}

void SVGExporter::removeLineStyle(const std::string& name)
{
    mData->styles.erase(name);
}

SVGLineStyle SVGExporter::getLineStyle(const std::string& name) const
{
    const auto found = mData->styles.find(name);
    return found != mData->styles.end() ? found->second : SVGLineStyle();
}

const std::map<std::string, SVGLineStyle>& SVGExporter::getLineStyles() const
{
    return mData->styles;
}

bool SVGExporter::openFile(const std::string& utf8Path)
{
    Data& d = *mData;
    // Checked before the file is created, so a refused call leaves an existing file as it was.
    if (d.stream.is_open() || !d.parameters)
        return false;
    // The code page is UTF-8: the path needs no conversion.
    d.stream.open(utf8Path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!d.stream.is_open()) {
        d.stream.clear();
        return false;
    }
    d.fileName = utf8Path;
    const Wm4::Vector2<float>& page = d.parameters->getPageSizeInMM();
    const std::string w = number(page[0]), h = number(page[1]);
    d.stream << "<?xml version=\"1.0\"?>" << kEndOfLine << "<svg xmlns=\"" << kSvgNamespace << "\" width=\"" << w
             << "mm\" height=\"" << h << "mm\" viewBox=\"0 0 " << w << " " << h << "\" >" << kEndOfLine;
    if (!d.title.empty())
        d.stream << "<title>" << impl::xmlText(d.title, false) << "</title>" << kEndOfLine;
    if (!d.description.empty())
        d.stream << "<desc>" << impl::xmlText(d.description, false) << "</desc>" << kEndOfLine;
    // A header that could not be written ends the attempt: the stream is closed and its error
    // flags cleared, so a later openFile can start again.
    if (d.stream.fail()) {
        d.stream.close();
        d.stream.clear();
        return false;
    }
    return true;
}

bool SVGExporter::closeFile()
{
    Data& d = *mData;
    if (!d.stream.is_open())
        return false;
    d.stream << "</svg>" << kEndOfLine;
    d.stream.flush();
    // Checked after the flush and again after the close, because either may fail. The flags are
    // cleared last so that the stream object can serve the next file.
    bool ok = !d.stream.fail();
    d.stream.close();
    ok = ok && !d.stream.fail();
    d.stream.clear();
    return ok;
}

bool SVGExporter::streamLineSegments(const LineSegmentSet& set, const std::string& style)
{
    Data& d = *mData;
    if (!d.stream.is_open() || d.stream.fail())
        return false;
    // The visible pieces serve only to build the polylines, so they are freed at the end of the
    // block, before the group is written.
    std::unique_ptr<LineSegmentSet> chained;
    {
        std::unique_ptr<LineSegmentSet> visible(LineSegmentSet::BakeVisibleSegments(&set));
        chained.reset(LineSegmentSet::BuildPolylines(visible.get()));
    }
    if (!chained)
        return true;
    const auto found = d.styles.find(style);
    if (!d.parameters || found == d.styles.end())
        return false;
    // An empty set counts as success and writes nothing. The loop below relies on at least one
    // segment, since its first pass closes the start tag of the group.
    if (!chained->getVertexBuffer() || !chained->getIndexBuffer() || chained->getSegmentQuantity() == 0)
        return true;

    const SVGLineStyle& lineStyle = found->second;
    std::ostream& out = d.stream;
    out << "<g"
        << " fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke=\"rgb("
        << colourComponent(lineStyle.color.R()) << "," << colourComponent(lineStyle.color.G()) << ","
        << colourComponent(lineStyle.color.B()) << ")\" stroke-width=\"" << number(lineStyle.width);
    const ox::oxVertexBuffer& vertices = *chained->getVertexBuffer();
    const int* entries = chained->getIndexBuffer()->getData();
    const PageMapper page{*d.parameters, chained->getWorldTransform()};
    const uint32_t segments = chained->getSegmentQuantity();
    for (uint32_t k = 0; k < segments; ++k) {
        const int a = entries[2 * k], b = entries[2 * k + 1];
        // A segment continues the path when it starts at the index where the previous one ended;
        // equal positions under different indices do not join. Pairs (0,1), (1,2), (5,6) give one
        // path through 0, 1 and 2 and a second from 5 to 6.
        if (k > 0 && a == entries[2 * k - 1]) {
            out << "L";
            page.write(out, vertices.Position3(b));
            out << " ";
            continue;
        }
        // The first segment ends the group tag left open above; a later break ends the previous
        // path instead.
        out << (k == 0 ? "\">" : "\"/>") << kEndOfLine << "  <path d=\"M";
        page.write(out, vertices.Position3(a));
        out << " L";
        page.write(out, vertices.Position3(b));
        out << " ";
    }
    out << "\"/>" << kEndOfLine << "</g>" << kEndOfLine;
    return !d.stream.fail();
}

// Skips null sets and stops at the first failure; groups already written stay in the file. SVG
// paints later groups over earlier ones, so silhouettes and intersections lie above creases.
bool SVGExporter::streamGeometricFeatures(const GeometricFeatures& features)
{
    if (!mData->stream.is_open() || mData->stream.fail())
        return false;
    if (features.creaseEdges && !streamLineSegments(*features.creaseEdges, "crease"))
        return false;
    if (features.silhouetteEdges && !streamLineSegments(*features.silhouetteEdges, "silhouette"))
        return false;
    if (features.intersectionEdges && !streamLineSegments(*features.intersectionEdges, "silhouette"))
        return false;
    return true;
}

} // namespace ctr
