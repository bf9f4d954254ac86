#pragma once

#include <cstdint>
#include <vector>

namespace ox {
class oxVertexBuffer;
}

namespace ox::impl {

// Symmetric 3x3 matrix by its upper triangle: a00, a01, a02, a11, a12, a22.
struct tQuadricMatrix {
    double a[6] = {0, 0, 0, 0, 0, 0};

    tQuadricMatrix& operator+=(const tQuadricMatrix& o)
    {
        for (int i = 0; i < 6; ++i)
            a[i] += o.a[i];
        return *this;
    }
    tQuadricMatrix& operator-=(const tQuadricMatrix& o)
    {
        for (int i = 0; i < 6; ++i)
            a[i] -= o.a[i];
        return *this;
    }
    void apply(const double x[3], double out[3]) const
    {
        out[0] = a[0] * x[0] + a[1] * x[1] + a[2] * x[2];
        out[1] = a[1] * x[0] + a[3] * x[1] + a[4] * x[2];
        out[2] = a[2] * x[0] + a[4] * x[1] + a[5] * x[2];
    }
};

// Upper triangle of u v^T, scaled.
inline tQuadricMatrix outerProduct(const double u[3], const double v[3], double scale = 1.0)
{
    tQuadricMatrix m;
    m.a[0] = scale * u[0] * v[0];
    m.a[1] = scale * u[0] * v[1];
    m.a[2] = scale * u[0] * v[2];
    m.a[3] = scale * u[1] * v[1];
    m.a[4] = scale * u[1] * v[2];
    m.a[5] = scale * u[2] * v[2];
    return m;
}

// A quadric about an origin: (x - o)^T A (x - o) - 2 b^T (x - o) + c.
struct tQuadric {
    tQuadricMatrix A;
    double b[3] = {0, 0, 0};
    double c = 0;
    double origin[3] = {0, 0, 0};
    double weight = 0;
};

// Twice the face's area times its unit normal's outer product; zero for a
// face without area, whose plane is undefined and must not poison its
// vertices' sums.
tQuadricMatrix planeMatrix(const float p0[3], const float p1[3], const float p2[3]);
// |d|^2 I - d d^T: |d|^2 times the squared distance from the segment's line.
tQuadricMatrix lineMatrix(const float a[3], const float b[3]);

// Regularised LDL^T solve of (A + eps m I) y = r, m the mean diagonal; a
// zero pivot shows as a result that is not a number.
void solveRegularised(const tQuadricMatrix& A, const double r[3], double eps, double y[3]);
// Minimum-norm least-squares solution, eigenvalues below threshold x the
// largest dropped.
void solvePseudoInverse(const tQuadricMatrix& A, const double r[3], double threshold, double y[3]);
// The minimiser relative to the origin, absolute point and error at it.
void solveQuadricPlacement(const tQuadric& q, double point[3], double& error);
// The sum of two quadrics, moved to its minimiser.
tQuadric mergeQuadrics(const tQuadric& first, const tQuadric& second);

// Cost of collapsing the edge between positions pa and pb with vertex
// matrices qa and qb; writes the placement. Not a number becomes +infinity
// and the placement stays finite.
float edgeCollapseCost(const float pa[3], const tQuadricMatrix& qa, const float pb[3], const tQuadricMatrix& qb,
                       float placement[3]);

// edgeCollapseCost of two edges that share the end pa, with the same
// results bit for bit, both computed at once.
void edgeCollapseCostPair(const float pa[3], const tQuadricMatrix& qa, const float* const pb[2],
                          const tQuadricMatrix* const qb[2], float* const placement[2], float cost[2]);

// One float channel of the layout that takes part in the error.
struct tAttributeChannel {
    uint32_t offset; // bytes inside a vertex
    float weight;
};

// Per float channel that both layouts have, in the fixed order bitangent,
// blend indices, blend weights, fog, normal, point size, tangent, colours,
// texture coordinates; weights from vertex 0 of the weights buffer.
std::vector<tAttributeChannel> collectAttributeChannels(const oxVertexBuffer& working, const oxVertexBuffer* weights);
// A difference of one channel range costs as much as a displacement of one
// model extent, at most a million times the weight given.
void normaliseChannelWeights(std::vector<tAttributeChannel>& channels, const oxVertexBuffer& working);

// Gradient of a channel over a face and its weight.
struct tAttributeGradient {
    double g[3] = {0, 0, 0};
    double w = 0;
};

// The gradient of the linear interpolation of values s over the triangle,
// weighted by weight x twice the area (1 x the area for weight 0).
tAttributeGradient attributeGradient(const float p0[3], const float p1[3], const float p2[3], const float s[3],
                                     float weight);

} // namespace ox::impl
