#pragma once

#include "scenegraph/annotation/oxAnnotationRaster.h"
#include "scenegraph/annotation/oxAnnotationText.h"
#include "scenegraph/core/oxPointer.h"
#include "system/oxVariant.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ox {

// Turns the variant copy of one PMI attribute tree into one annotation: a text
// for notes, datums, dimensions and tolerances, a raster for symbols. Set up
// with the symbol table and the tree, built once, then dropped; the caller
// takes its own reference on the result. Problems are DEBUG lines of category
// "cthbranch" and either a skipped piece or no annotation at all.
struct PmiAnnotationBuilder {
    using Lines = std::vector<oxAnnotationText::Line>;

    // Markup tag, brackets included, to its UTF-8 symbol. Not owned.
    const std::map<std::string, std::string>* symbols = nullptr;
    // Not owned.
    const oxVariantMapImpl* tree = nullptr;
    oxPointer<oxAnnotationInterface> annotation;
    oxPointer<oxAnnotationText> text;
    oxPointer<oxAnnotationRaster> raster;

    // Null when the tree is rejected.
    oxAnnotationInterface* build();

    void createAnnotation(bool isRaster);
    bool readPlacement();
    static void readTextProperties(const oxVariantMapImpl& map, const std::string& prefix,
                                   oxAnnotationText::TextProperties& properties);
    void readTextLines(const oxVariantMapImpl& map, const std::string& prefix, Lines& lines);
    // With join, the first line of more continues the last line of lines.
    static void appendLines(Lines& lines, const Lines& more, bool join);
    void readLeaders();
    bool readTolerance();
    bool readDimension();
    static std::string formatTolerance(double value, uint8_t step, int8_t digits, bool sign, uint8_t precision);
    void readDimensionLines();

    // Tags become their symbols, unknown tags vanish, an unclosed tag drops the rest.
    std::string replaceMarkup(const std::string& source) const;

private:
    // Above and Below on lines of their own; Before, the middle parts and
    // After share a line where they meet.
    void assemble(const Lines& above, const Lines& before, const std::vector<const Lines*>& middle, const Lines& after,
                  const Lines& below);
    void readAroundTexts(const std::string& prefix, Lines& above, Lines& before, Lines& after, Lines& below);
    void setMetadata();
};

// Every value at a key path: none, each element of a list, or the one value.
std::vector<const oxVariant*> oxPmiCollect(const oxVariantMapImpl& map, const std::string& path);

} // namespace ox
