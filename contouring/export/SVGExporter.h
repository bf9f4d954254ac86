#pragma once

#include "contouring/oxContouringApi.h"

#include "platform/wm4/Wm4ColorRGB.h"

#include <map>
#include <memory>
#include <string>

namespace ctr {

class ExportParameters;
class LineSegmentSet;
struct GeometricFeatures;

// A named line style: colour and width in millimetres.
struct SVGLineStyle {
    Wm4::ColorRGB color{0.0f, 0.0f, 0.0f};
    float width = 1.0f;
};

// Writes hidden-line drawings as SVG: a header sized in millimetres, the
// title and description, one group per line set in a named style, one path
// per polyline. Every failure is reported by the bool result only.
class OX_CONTOURING_API SVGExporter {
public:
    SVGExporter();
    // An open file is closed without its closing tag.
    ~SVGExporter();
    SVGExporter(const SVGExporter&) = delete;
    SVGExporter& operator=(const SVGExporter&) = delete;

    // Both count at the next openFile.
    void setTitle(const std::string& title);
    void setDescription(const std::string& description);
    void setExportParameters(const ExportParameters& parameters);
    void setLineStyle(const std::string& name, const SVGLineStyle& style);
    // Sets drawn in a removed style are written black, width 1.
    void removeLineStyle(const std::string& name);
    // Black, width 1, for an unknown name.
    SVGLineStyle getLineStyle(const std::string& name) const;
    const std::map<std::string, SVGLineStyle>& getLineStyles() const;

    // False when a file is open already, when no export parameters are set
    // (the file is then not touched) or when the file cannot be written.
    [[nodiscard]] bool openFile(const std::string& utf8Path);
    // False when nothing is open or a write failed; the file is closed either way.
    [[nodiscard]] bool closeFile();
    // Cuts the set to its visible pieces, chains them and writes one group.
    [[nodiscard]] bool streamLineSegments(const LineSegmentSet& set, const std::string& style);
    [[nodiscard]] bool streamGeometricFeatures(const GeometricFeatures& features);

private:
    struct Data;
    std::unique_ptr<Data> mData;
};

} // namespace ctr
