#pragma once

#include <array>
#include <string>
#include <vector>

namespace ox {

class oxShader;
class oxShaderMgr;

// The renderer's filter programs, looked up by name in the shader manager,
// and the uniform names of the cut planes, built once. Programs are not owned
// and are null when the manager has none of that name.
struct oxGLFilterPrograms {
    enum GaussianList { GL_VERTICAL, GL_HORIZONTAL, GL_VERTICAL_RECT, GL_HORIZONTAL_RECT, GL_LIST_QUANTITY };
    enum GaussianSize { GS_SMALL, GS_PLAIN, GS_LARGE, GS_TIGHT, GS_CUSTOM, GS_SIZE_QUANTITY };
    enum Single {
        MEDIAN_VERTICAL,
        MEDIAN_VERTICAL_RECT,
        MEDIAN_HORIZONTAL,
        MEDIAN_HORIZONTAL_RECT,
        MEDIAN_CUBE_XPLUS,
        MEDIAN_CUBE_XMINUS,
        MEDIAN_CUBE_YMINUS,
        MEDIAN_CUBE_YPLUS,
        MEDIAN_CUBE_ZPLUS,
        MEDIAN_CUBE_ZMINUS,
        COPY,
        COPY_2D,
        SINGLE_QUANTITY
    };
    static constexpr int kCutPlaneQuantity = 16;

    oxGLFilterPrograms();

    static const char* GaussianName(int list, int size);
    static const char* SingleName(int single);

    // Every program of the record from the manager (null without one).
    void lookUp(const oxShaderMgr* manager);
    // Programs die with their manager: nothing may point at them afterwards.
    void forget();

    std::array<std::vector<oxShader*>, GL_LIST_QUANTITY> gaussian;
    std::array<oxShader*, SINGLE_QUANTITY> singles{};
    std::array<std::string, kCutPlaneQuantity> cutPlaneEqs;
    std::array<std::string, kCutPlaneQuantity> cutPlaneIds;
    std::array<std::string, kCutPlaneQuantity> cutPlaneGroupIds;
};

} // namespace ox
