#pragma once

namespace sr {

// The projection of one instance (or of the camera alone) into screen pixels,
// filled once per frame. Rows are dotted with (x, y, z, 1) of an object-space
// point: the depth row gives d (w in perspective, projected z in orthographic
// mode), the screen rows x and y in pixels (before the division by d in
// perspective mode). The normal matrix maps object normals into camera space.
// Every coefficient is kept as a four-lane splat for the vertex batches and
// once as a plain float.
struct alignas(16) srInstanceProjection {
    float depthRow[4][4];
    float screenXRow[4][4];
    float screenYRow[4][4];
    float normalMatrix[9][4];
    // depth row, screen-x row, screen-y row.
    float rows[12];
    // Row by row.
    float normal[9];

    // Fills the splats from the plain values.
    void splat()
    {
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k) {
                depthRow[i][k] = rows[i];
                screenXRow[i][k] = rows[4 + i];
                screenYRow[i][k] = rows[8 + i];
            }
        for (int i = 0; i < 9; ++i)
            for (int k = 0; k < 4; ++k)
                normalMatrix[i][k] = normal[i];
    }
};

} // namespace sr
