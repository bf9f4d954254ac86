/*
 * Maps filter slots to shader names and resolves those names to program pointers through the
 * shader manager. lookUp fills the gaussian lists and the singles, and forget drops both. Before
 * the first lookUp and after forget the gaussian lists have no elements at all, so they must not
 * be indexed then, whereas singles keeps its length and reads as null.
 */
#include "rendering/device/detail/oxGLFilterPrograms.h"

#include "rendering/shading/oxShaderMgr.h"

namespace ox {

namespace {

// Rows follow GaussianList and columns GaussianSize, so both orders must change together with the
// enums. The plain size has no suffix: [GL_VERTICAL_RECT][GS_PLAIN] is "GaussianBlurVerticalRect".
const char* const kGaussianNames[oxGLFilterPrograms::GL_LIST_QUANTITY][oxGLFilterPrograms::GS_SIZE_QUANTITY] = {
    {"GaussianBlurVerticalSmall", "GaussianBlurVertical", "GaussianBlurVerticalLarge", "GaussianBlurVerticalTight",
     "GaussianBlurVerticalCustom"},
    {"GaussianBlurHorizontalSmall", "GaussianBlurHorizontal", "GaussianBlurHorizontalLarge",
     "GaussianBlurHorizontalTight", "GaussianBlurHorizontalCustom"},
    {"GaussianBlurVerticalRectSmall", "GaussianBlurVerticalRect", "GaussianBlurVerticalRectLarge",
     "GaussianBlurVerticalRectTight", "GaussianBlurVerticalRectCustom"},
    {"GaussianBlurHorizontalRectSmall", "GaussianBlurHorizontalRect", "GaussianBlurHorizontalRectLarge",
     "GaussianBlurHorizontalRectTight", "GaussianBlurHorizontalRectCustom"},
};

// Same order as the Single enum. YMINUS comes before YPLUS here, unlike the X and Z pairs; tidying
// one side alone would swap the two programs.
const char* const kSingleNames[oxGLFilterPrograms::SINGLE_QUANTITY] = {
    "MedianBlurVertical",
    "MedianBlurVerticalRect",
    "MedianBlurHorizontal",
    "MedianBlurHorizontalRect",
    "MedianBlurCubeXPLUS",
    "MedianBlurCubeXMINUS",
    "MedianBlurCubeYMINUS",
    "MedianBlurCubeYPLUS",
    "MedianBlurCubeZPLUS",
    "MedianBlurCubeZMINUS",
    "Copy",
    "Copy2D",
};

} // namespace

oxGLFilterPrograms::oxGLFilterPrograms()
{
    for (int i = 0; i < kCutPlaneQuantity; ++i) {
        // For i = 3 this gives "CutPlaneEqs[3]", the form in which GL names one element of a
        // uniform array.
        const std::string index = "[" + std::to_string(i) + "]";
        cutPlaneEqs[std::size_t(i)] = "CutPlaneEqs" + index;
        cutPlaneIds[std::size_t(i)] = "CutPlaneId" + index;
        cutPlaneGroupIds[std::size_t(i)] = "CutPlaneGroupId" + index;
    }
}

// Neither index is checked: both must be at least 0 and below their quantity value.
const char* oxGLFilterPrograms::GaussianName(int list, int size)
{
    return kGaussianNames[list][size];
}

const char* oxGLFilterPrograms::SingleName(int single)
{
    return kSingleNames[single];
}

void oxGLFilterPrograms::lookUp(const oxShaderMgr* manager)
{
    // Every start-up looks everything up again: a finalised renderer's manager
    // took its programs with it, and a list kept from then would dangle.
    for (int list = 0; list < GL_LIST_QUANTITY; ++list) {
        std::vector<oxShader*>& entries = gaussian[std::size_t(list)];
        // Replaces the old contents, so a repeated lookUp still leaves exactly GS_SIZE_QUANTITY
        // entries per list.
        entries.assign(GS_SIZE_QUANTITY, nullptr);
        for (int size = 0; size < GS_SIZE_QUANTITY; ++size)
            entries[std::size_t(size)] = manager ? manager->get(GaussianName(list, size)) : nullptr;
    }
    for (int single = 0; single < SINGLE_QUANTITY; ++single)
        singles[std::size_t(single)] = manager ? manager->get(SingleName(single)) : nullptr;
}

void oxGLFilterPrograms::forget()
{
    for (std::vector<oxShader*>& entries : gaussian)
        entries.clear();
    singles.fill(nullptr);
}

} // namespace ox
