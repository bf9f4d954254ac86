/*
 * Inserts points one by one into a cube cut into five tetrahedra, keeping a Delaunay
 * tetrahedralisation by digging and refilling cavities. The entry points scale and jitter the
 * input, put the eight cube corners in front of it and hand the array to a builder. For each point
 * the builder walks to a tetrahedron whose circumsphere holds it, floods outward to collect the
 * cavity, may dump the cavity's boundary, joins the boundary faces to the point and checks the
 * whole mesh. These steps share the cavity list and marks packed into the records, so their order
 * is fixed: filling overwrites what the flood left. Inconsistencies in the mesh are printed, not
 * repaired.
 */
#include "meshlib/debug/oxDelaunayTetrahedralization.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxMeshRandom.h"
#include "meshlib/debug/detail/oxDelaunayRun.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxMeshManager.h"

#include "platform/wm4/Wm4Eigen.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ox {

namespace {

// Shared by every call of the process, so that dumps of successive calls into
// one folder do not collide.
std::atomic<uint64_t> gDelaunayDumpCounter{0};

// All bits set, which would decode as face 3 of index 2^30 - 1. With at most 2^30 - 1 records the
// last index is 2^30 - 2, so no real link equals it. Test for it before decoding a link.
constexpr int32_t kNoLink = -1;
constexpr int32_t kPageBits = 16;
constexpr int32_t kPageSize = 1 << kPageBits;
// Links keep the neighbour's index in 30 bits, and V0 keeps the boundary
// flags above bit 27: beyond these, records would alias.
constexpr int64_t kMaxTetrahedra = (int64_t(1) << 30) - 1;
// The highest index, 2^28 - 1, is exactly kVertexMask. The eight cube corners count towards this
// limit.
constexpr int64_t kMaxPoints = int64_t(1) << 28;
constexpr int32_t kVertexMask = 0x0FFFFFFF;
constexpr uint64_t kCavityBit = uint64_t(1) << 32;
// Spheres that miss the point by no more than rounding still join its
// cavity. A wider margin (1e-4 is about a hundredth of a typical squared
// radius among 500 points) takes tetrahedra that are not Delaunay, and later
// cavities built on them turn tetrahedra inside out.
constexpr double kCavityTolerance = 1e-12;
// Directions of the sphere fit weaker than this (relative to the strongest)
// are numerically singular. A sliver's thin direction is far above it: were
// it dropped, the sphere would no longer pass through the sliver's corners.
constexpr double kDegenerateEigenvalue = 1e-12;

// Faces are numbered by the vertex they lie opposite.
struct tTetrahedron {
    // Vertex 0 also carries the boundary flags in its top four bits, so read entries through
    // vertexOf() rather than directly.
    int32_t vertex[4];
    // Entry k packs the neighbour across face k and the number that face has in the neighbour, so
    // a link can be followed back without a search.
    int32_t link[4];
    // |p|^2 + E px + F py + G pz + H is negative inside the circumsphere.
    double sphere[4];
};
static_assert(sizeof(tTetrahedron) == 64);

int32_t vertexOf(const tTetrahedron& t, int k)
{
    return t.vertex[k] & kVertexMask;
}
// The unsigned shift matters: with the flag of face 3 set the stored value is negative, and a
// signed shift would smear that bit over the result.
uint32_t boundaryMask(const tTetrahedron& t)
{
    return uint32_t(t.vertex[0]) >> 28;
}
// Vertex 5 with faces 1 and 3 on the boundary (mask 0b1010) is stored as 0xA0000005; the old mask
// is cleared first, so calls do not accumulate.
void setBoundaryMask(tTetrahedron& t, uint32_t mask)
{
    t.vertex[0] = int32_t((uint32_t(t.vertex[0]) & uint32_t(kVertexMask)) | (mask << 28));
}
bool isBoundary(const tTetrahedron& t, int face)
{
    return (boundaryMask(t) >> face) & 1u;
}

// The in-cavity flag lives in bit 32 of H, which every stored sphere leaves
// clear: the record stays at one cache line.
bool inCavity(const tTetrahedron& t)
{
    return (std::bit_cast<uint64_t>(t.sphere[3]) & kCavityBit) != 0;
}
void setInCavity(tTetrahedron& t, bool on)
{
    uint64_t bits = std::bit_cast<uint64_t>(t.sphere[3]);
    bits = on ? (bits | kCavityBit) : (bits & ~kCavityBit);
    t.sphere[3] = std::bit_cast<double>(bits);
}

// The face takes the top two bits: index 5, face 2 gives 0x80000005. Links to faces 2 and 3 are
// therefore negative, and only a comparison with kNoLink tells a missing neighbour, not the sign.
int32_t makeLink(int32_t index, int face)
{
    return int32_t(uint32_t(index) | (uint32_t(face) << 30));
}
int32_t linkIndex(int32_t link)
{
    return int32_t(uint32_t(link) & 0x3FFFFFFFu);
}
int linkFace(int32_t link)
{
    return int(uint32_t(link) >> 30);
}

// Pages are never reallocated: a reference to a record stays valid while the
// pool grows.
class tTetrahedronPool {
public:
    // Starts with one page per 65536 input points, rounded up; append() adds pages when the mesh
    // outgrows them.
    explicit tTetrahedronPool(size_t pointCount)
    {
        const size_t pages = (pointCount + kPageSize - 1) / kPageSize;
        for (size_t i = 0; i < pages; ++i)
            mPages.push_back(std::make_unique<tTetrahedron[]>(kPageSize));
    }

    // Index 70000 is page 1, offset 4464. There is no range check.
    tTetrahedron& operator[](int32_t i) { return mPages[size_t(i >> kPageBits)][size_t(i & (kPageSize - 1))]; }
    int32_t last() const { return mLast; }
    int64_t size() const { return int64_t(mLast) + 1; }

    // The slot is not reset: after a shrink it still holds its old record, so the caller must
    // write it whole.
    int32_t append()
    {
        ++mLast;
        if (size_t(mLast >> kPageBits) >= mPages.size())
            mPages.push_back(std::make_unique<tTetrahedron[]>(kPageSize));
        return mLast;
    }
    // Drops the last records only; their pages stay allocated for later appends. Anything live in
    // that tail must have been moved down before.
    void shrink(int32_t count) { mLast -= count; }

private:
    std::vector<std::unique_ptr<tTetrahedron[]>> mPages;
    int32_t mLast = -1;
};

struct Vec {
    double x, y, z;
};

class DelaunayBuilder {
public:
    DelaunayBuilder(std::vector<float>& points, size_t inputCount, const std::string& dumpFolder, uint32_t maxDumps,
                    detail::DelaunayRun* run)
        : mPoints(points), mPool(inputCount), mDumpFolder(dumpFolder), mMaxDumps(maxDumps), mRun(run)
    {}

    void build();

private:
    Vec point(int32_t i) const
    {
        const float* p = &mPoints[size_t(i) * 3];
        return {p[0], p[1], p[2]};
    }
    // Squared distance from p to the sphere's centre minus the squared radius, hence negative
    // inside. The cavity bit is masked out of H so that a record gives the same value whether or
    // not it is marked.
    double power(const tTetrahedron& t, const Vec& p) const
    {
        const double h = std::bit_cast<double>(std::bit_cast<uint64_t>(t.sphere[3]) & ~kCavityBit);
        return p.x * p.x + p.y * p.y + p.z * p.z + t.sphere[0] * p.x + t.sphere[1] * p.y + t.sphere[2] * p.z + h;
    }
    double orientation(int32_t a, int32_t b, int32_t c, int32_t d) const
    {
        const Vec pa = point(a), pb = point(b), pc = point(c), pd = point(d);
        return orientation(pa, pb, pc, pd);
    }
    // Six times the signed volume of abcd, positive for the vertex order every record is meant to
    // have. The first cube tetrahedron, a corner with three edges of 2.01, gives about 8.12.
    static double orientation(const Vec& a, const Vec& b, const Vec& c, const Vec& d)
    {
        const Vec u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z},
            w{d.x - a.x, d.y - a.y, d.z - a.z};
        return (u.y * v.z - u.z * v.y) * w.x + (u.z * v.x - u.x * v.z) * w.y + (u.x * v.y - u.y * v.x) * w.z;
    }

    void computeSphere(tTetrahedron& t) const;
    int32_t locate(const Vec& p, int32_t hint);
    void growCavity(int32_t start, const Vec& p);
    void dump(int32_t i);
    void fillCavity(int32_t i, int32_t& hint);
    void splitOneToFour(int32_t i, int32_t& hint);
    void compact(std::vector<int32_t>& freed, int32_t& hint);
    void verify();

    // Around the edge of the boundary face `in` of c opposite vertex `out`,
    // through the cavity, to the next boundary face on that edge. Answers
    // the cavity tetrahedron reached, its boundary face and the face it was
    // entered by; false when the turn leaves the cavity.
    bool turnAroundEdge(int32_t c, int in, int out, int32_t& endTet, int& endOut, int& endIn);

    // Three floats per point, the cube corners at indices 0 to 7. Held by reference, so the array
    // must outlive the builder.
    std::vector<float>& mPoints;
    tTetrahedronPool mPool;
    std::string mDumpFolder;
    uint32_t mMaxDumps;
    uint32_t mDumpsWritten = 0;
    // Null when the caller wants no result back.
    detail::DelaunayRun* mRun;

    std::vector<int32_t> mStack;
    std::vector<int32_t> mCavity;
    // Sorting buffer of the fill; belongs to this call.
    std::vector<int32_t> mSorted;
    // Pool index of a cavity tetrahedron to its position in mSorted, which is also its row in
    // mNewSlots.
    std::unordered_map<int32_t, int32_t> mCavityPosition;
    // For each cavity tetrahedron and face, the pool slot of the new tetrahedron built on that
    // face, or -1 where the face is inside the cavity.
    std::vector<std::array<int32_t, 4>> mNewSlots;
};

// Fits the sphere equation to the four vertices about their centroid m, then moves it back to the
// origin. It also clears the cavity flag, which is how reused slots lose the mark of the previous
// insertion.
void DelaunayBuilder::computeSphere(tTetrahedron& t) const
{
    Vec v[4];
    Vec m{0.0, 0.0, 0.0};
    for (int k = 0; k < 4; ++k) {
        v[k] = point(vertexOf(t, k));
        m.x += v[k].x * 0.25;
        m.y += v[k].y * 0.25;
        m.z += v[k].z * 0.25;
    }
    // Least squares over the centred vertices, through the eigenvectors of
    // the normal equations: a flat tetrahedron drops its singular directions
    // instead of dividing by nothing.
    double rows[4][4], r[4];
    // One equation per vertex: with q = p - m, q.x s0 + q.y s1 + q.z s2 + s3 = -|q|^2. Centring
    // keeps the numbers small and makes the column of ones orthogonal to the other three.
    for (int k = 0; k < 4; ++k) {
        const double x = v[k].x - m.x, y = v[k].y - m.y, z = v[k].z - m.z;
        rows[k][0] = x, rows[k][1] = y, rows[k][2] = z, rows[k][3] = 1.0;
        r[k] = -(x * x + y * y + z * z);
    }
    Wm4::Eigen<double> eigen(4);
    double mtr[4] = {0.0, 0.0, 0.0, 0.0};
    for (int a = 0; a < 4; ++a) {
        for (int b = 0; b < 4; ++b) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += rows[k][a] * rows[k][b];
            eigen(a, b) = sum;
        }
        for (int k = 0; k < 4; ++k)
            mtr[a] += rows[k][a] * r[k];
    }
    // The strongest direction comes first and serves as the yardstick for the rest. The column of
    // ones alone contributes 4 to the matrix diagonal, so the largest eigenvalue is at least about
    // 4 and dividing by it is sound.
    eigen.DecrSortEigenStuffN();
    const double lambda0 = eigen.GetEigenvalue(0);
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 4; ++i) {
        const double lambda = eigen.GetEigenvalue(i);
        // Written as a negated comparison so that a NaN eigenvalue is dropped as well.
        if (i > 0 && !(lambda > kDegenerateEigenvalue * lambda0)) {
            std::cout << "warning: degenerate" << std::endl;
            continue;
        }
        double e[4];
        eigen.GetEigenvector(i, e);
        const double c = (e[0] * mtr[0] + e[1] * mtr[1] + e[2] * mtr[2] + e[3] * mtr[3]) / lambda;
        for (int k = 0; k < 4; ++k)
            s[k] += c * e[k];
    }
    // Substituting q = p - m into |q|^2 + s.q + s3 gives s - 2m for the linear terms and s3 +
    // |m|^2 - s.m for the constant.
    const double E = s[0] - 2.0 * m.x, F = s[1] - 2.0 * m.y, G = s[2] - 2.0 * m.z;
    const double H = s[3] + m.x * (m.x - s[0]) + m.y * (m.y - s[1]) + m.z * (m.z - s[2]);
    // The left side is the squared radius, so this reports spheres of radius under 0.01, in units
    // where the input's longest side is 1. The sphere is stored all the same.
    if ((E * E + F * F + G * G) / 4.0 - H < double(1e-4f))
        std::cout << "warning: radius" << std::endl;
    t.sphere[0] = E, t.sphere[1] = F, t.sphere[2] = G, t.sphere[3] = H;
    setInCavity(t, false);
}

// Walks from the hint across the face p lies furthest beyond, until a circumsphere holds p. The
// result need not contain p itself; lying in its sphere is enough to seed the cavity. Answers -1
// when no sphere holds p.
int32_t DelaunayBuilder::locate(const Vec& p, int32_t hint)
{
    int32_t current = hint;
    // A walk longer than the number of tetrahedra must have revisited one, so it is cut off there
    // rather than cycling for ever.
    const int64_t steps = mPool.size();
    for (int64_t step = 0; step < steps; ++step) {
        tTetrahedron& t = mPool[current];
        if (power(t, p) < 0.0)
            return current;
        // Positive when p lies beyond the face: the orientation with p in
        // place of the opposite vertex turns negative.
        double best = -std::numeric_limits<double>::infinity();
        // Stays -1 if every orientation is NaN, which ends the walk below.
        int bestFace = -1;
        bool allNegative = true;
        for (int k = 0; k < 4; ++k) {
            Vec corners[4];
            for (int j = 0; j < 4; ++j)
                corners[j] = j == k ? p : point(vertexOf(t, j));
            // The value is a volume, not a distance: it grows with the face's area as well as with
            // how far p is beyond it.
            const double beyond = -orientation(corners[0], corners[1], corners[2], corners[3]);
            allNegative = allNegative && beyond < 0.0;
            if (beyond > best) {
                best = beyond;
                bestFace = k;
            }
        }
        // p strictly inside the tetrahedron should also be inside its circumsphere, so reaching
        // this means the stored sphere and the vertices disagree.
        if (allNegative)
            std::cout << "error: pln eq" << std::endl;
        // A best face on the outer hull has nothing behind it; the full scan takes over.
        if (bestFace < 0 || t.link[bestFace] == kNoLink)
            break;
        current = linkIndex(t.link[bestFace]);
    }
    // The walk gave up: any sphere holding the point starts a valid cavity.
    for (int32_t i = 0; i <= mPool.last(); ++i)
        if (power(mPool[i], p) < 0.0)
            return i;
    return -1;
}

// Floods through the links from start, which must already hold p in its sphere. The cavity stays
// connected because tetrahedra are reached only across a shared face.
void DelaunayBuilder::growCavity(int32_t start, const Vec& p)
{
    mStack.clear();
    mCavity.clear();
    mStack.push_back(start);
    setInCavity(mPool[start], true);
    while (!mStack.empty()) {
        const int32_t top = mStack.back();
        mStack.pop_back();
        tTetrahedron& t = mPool[top];
        for (int k = 0; k < 4; ++k) {
            if (t.link[k] == kNoLink)
                continue;
            tTetrahedron& n = mPool[linkIndex(t.link[k])];
            // The cavity stays star-shaped: a neighbour beyond a face the
            // point sees has a smaller power there, so it is taken too.
            if (!inCavity(n) && power(n, p) < kCavityTolerance) {
                // Marked when pushed, not when popped, so a tetrahedron reachable through several
                // faces enters the stack once.
                setInCavity(n, true);
                mStack.push_back(linkIndex(t.link[k]));
            }
        }
        mCavity.push_back(top);
    }
    // Runs after the flood has ended: until then a neighbour that looks outside may still be
    // taken. A face is on the boundary when it has no neighbour or its neighbour stayed out.
    for (int32_t c : mCavity) {
        tTetrahedron& t = mPool[c];
        uint32_t mask = 0;
        for (int k = 0; k < 4; ++k)
            if (t.link[k] == kNoLink || !inCavity(mPool[linkIndex(t.link[k])]))
                mask |= 1u << k;
        setBoundaryMask(t, mask);
    }
}

// Writes the cavity's boundary faces over the points inserted before i. Must run between
// growCavity() and fillCavity(), since it reads the cavity list and boundary flags.
void DelaunayBuilder::dump(int32_t i)
{
    if (mDumpFolder.empty())
        return;
    if (mDumpsWritten >= mMaxDumps) {
        // The counter steps one past the limit here, so the warning is printed once and later
        // calls return silently.
        if (mDumpsWritten == mMaxDumps)
            std::cout << "warning: no further dump, " << mMaxDumps << " written" << std::endl;
        ++mDumpsWritten;
        return;
    }
    // Counted before the file is opened, so a dump that fails still uses up one of the allowed
    // number.
    ++mDumpsWritten;
    const uint64_t number = gDelaunayDumpCounter.fetch_add(1);
    const std::string path = mDumpFolder + "/delaunay_" + std::to_string(number) + ".obj";
    // The name is claimed before the writer opens it: a file (or a link)
    // already there is never written through.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || !oxIoManager::msInstance) {
        if (fd >= 0)
            ::close(fd);
        std::cout << "warning: dump not written: " << path << std::endl;
        return;
    }
    ::close(fd);

    std::vector<int32_t> faces;
    std::vector<int32_t> sortedCavity(mCavity);
    // Orders the faces by pool index rather than by the order in which the flood met them.
    std::sort(sortedCavity.begin(), sortedCavity.end());
    // Row k holds the three corners other than k, wound counter-clockwise seen from outside a
    // positively oriented tetrahedron.
    static constexpr int kFaceCorners[4][3] = {{1, 2, 3}, {3, 2, 0}, {0, 1, 3}, {2, 1, 0}};
    for (int32_t c : sortedCavity) {
        const tTetrahedron& t = mPool[c];
        for (int k = 0; k < 4; ++k)
            if (isBoundary(t, k))
                for (int j : kFaceCorners[k])
                    faces.push_back(vertexOf(t, j));
    }
    oxAttributes layout;
    layout.SetPositionChannels(3);
    // i vertices are enough: the cavity was built from earlier points, so its face indices all lie
    // below i.
    auto* vertices = new oxVertexBuffer(layout, i);
    for (int32_t v = 0; v < i; ++v) {
        float* p = vertices->PositionTuple(v);
        std::memcpy(p, &mPoints[size_t(v) * 3], 3 * sizeof(float));
    }
    auto* indices = new oxIndexBuffer(int(faces.size()), oxIndexBuffer::IBT_32);
    for (size_t k = 0; k < faces.size(); ++k)
        (*indices)[int(k)] = faces[k];
    const oxPointer<oxObject> geometry(new oxGeometry(vertices, indices, false, -2));
    // A dump is a diagnostic: a failed save does not stop the insertion.
    (void)oxIoManager::edit().editMeshManager().saveMesh(geometry, path, nullptr, oxVariantMapImpl(), false);
    if (mRun)
        mRun->dumps.push_back(path);
}

// The edge consists of the two vertices of c that are neither `in` nor `out`. Each step crosses
// `out` and picks the next face that still holds the edge. If `out` is already on the boundary,
// the turn ends at once in c itself, with `in` unchanged.
bool DelaunayBuilder::turnAroundEdge(int32_t c, int in, int out, int32_t& endTet, int& endOut, int& endIn)
{
    const tTetrahedron& first = mPool[c];
    int32_t edge[2];
    for (int k = 0, e = 0; k < 4; ++k)
        if (k != in && k != out)
            edge[e++] = vertexOf(first, k);
    // The bound stops a turn that circles through cavity tetrahedra without meeting a boundary
    // face.
    for (size_t step = 0; step <= mCavity.size(); ++step) {
        const tTetrahedron& t = mPool[c];
        if (isBoundary(t, out)) {
            endTet = c, endOut = out, endIn = in;
            return true;
        }
        const int32_t link = t.link[out];
        const int32_t next = linkIndex(link);
        const int back = linkFace(link);
        const tTetrahedron& n = mPool[next];
        if (!inCavity(n))
            return false;
        // Of the neighbour's vertices, one is new (at `back`), two form the edge, and the fourth
        // was on the face just left. The face opposite that fourth vertex holds the edge and the
        // new vertex, so it is the way on.
        int nextOut = -1;
        for (int k = 0; k < 4; ++k) {
            const int32_t v = vertexOf(n, k);
            if (k != back && v != edge[0] && v != edge[1])
                nextOut = k;
        }
        if (nextOut < 0)
            return false;
        c = next, in = back, out = nextOut;
    }
    return false;
}

// Shortcut for a cavity of a single tetrahedron: copy j is the old record with vertex j replaced
// by point i.
void DelaunayBuilder::splitOneToFour(int32_t i, int32_t& hint)
{
    const int32_t own = mCavity.front();
    // A copy, because the first turn of the loop overwrites this slot while the later turns still
    // need the old vertices and links.
    const tTetrahedron old = mPool[own];
    int32_t slots[4] = {own, 0, 0, 0};
    for (int j = 1; j < 4; ++j)
        slots[j] = mPool.append();
    for (int j = 0; j < 4; ++j) {
        tTetrahedron copy;
        for (int k = 0; k < 4; ++k) {
            copy.vertex[k] = k == j ? i : vertexOf(old, k);
            // Face j keeps the old outer neighbour; the other faces join siblings. Copy 0's face 1
            // meets copy 1's face 0.
            copy.link[k] = k == j ? old.link[j] : makeLink(slots[k], j);
        }
        computeSphere(copy);
        mPool[slots[j]] = copy;
        // The outer neighbour still points at the old slot, which is right for copy 0 only.
        if (old.link[j] != kNoLink)
            mPool[linkIndex(old.link[j])].link[linkFace(old.link[j])] = makeLink(slots[j], j);
    }
    hint = own;
}

// Builds one tetrahedron per boundary face, with point i as its apex. The first one reuses the
// cavity tetrahedron's own slot, further ones are appended, and tetrahedra without a boundary face
// give up theirs to compact().
void DelaunayBuilder::fillCavity(int32_t i, int32_t& hint)
{
    if (mCavity.size() == 1 && boundaryMask(mPool[mCavity.front()]) == 0xF) {
        splitOneToFour(i, hint);
        return;
    }
    // Fewest boundary faces first; the stable sort keeps flood order among equals, so slots are
    // assigned reproducibly.
    mSorted = mCavity;
    std::stable_sort(mSorted.begin(), mSorted.end(), [this](int32_t a, int32_t b) {
        return std::popcount(boundaryMask(mPool[a])) < std::popcount(boundaryMask(mPool[b]));
    });
    mCavityPosition.clear();
    mNewSlots.assign(mCavity.size(), {-1, -1, -1, -1});
    for (size_t c = 0; c < mSorted.size(); ++c)
        mCavityPosition[mSorted[c]] = int32_t(c);

    std::vector<int32_t> freed;
    for (size_t c = 0; c < mSorted.size(); ++c) {
        const int32_t own = mSorted[c];
        const uint32_t mask = boundaryMask(mPool[own]);
        std::array<int32_t, 4>& slots = mNewSlots[c];
        switch (std::popcount(mask)) {
        case 0: freed.push_back(own); break;
        case 1: slots[std::countr_zero(mask)] = own; break;
        case 2: {
            const int low = std::countr_zero(mask);
            // Highest set bit: mask 0b1010 gives low = 1 and high = 31 - 28 = 3.
            const int high = 31 - std::countl_zero(mask);
            slots[low] = own;
            slots[high] = mPool.append();
            break;
        }
        case 3: {
            // The one face that is not on the boundary: mask 0b1011 gives 2, so face 3 takes the
            // old slot and faces 0 and 1 get new ones.
            const int inner = std::countr_zero(~mask & 0xFu);
            slots[(inner + 1) % 4] = own;
            slots[(inner + 2) % 4] = mPool.append();
            slots[(inner + 3) % 4] = mPool.append();
            break;
        }
        default:
            slots[0] = own;
            for (int k = 1; k < 4; ++k)
                slots[k] = mPool.append();
            break;
        }
    }

    // Every new tetrahedron is built from the untouched cavity records
    // before any of them is written.
    struct NewTet {
        int32_t slot;
        tTetrahedron record;
    };
    std::vector<NewTet> made;
    std::unordered_map<int32_t, size_t> madeAt;
    for (size_t c = 0; c < mSorted.size(); ++c) {
        const tTetrahedron& t = mPool[mSorted[c]];
        for (int k = 0; k < 4; ++k) {
            if (!isBoundary(t, k))
                continue;
            NewTet n;
            n.slot = mNewSlots[c][k];
            // Putting i in the place of vertex k keeps the vertex order, and so the orientation,
            // as long as i is on the inner side of the face.
            for (int j = 0; j < 4; ++j)
                n.record.vertex[j] = j == k ? i : vertexOf(t, j);
            // The face opposite the new point is the old boundary face, so its outer neighbour
            // carries over unchanged.
            n.record.link[k] = t.link[k];
            for (int m = 0; m < 4; ++m) {
                if (m == k)
                    continue;
                int32_t end = -1, back = -1;
                int endOut = -1, endIn = -1, backOut = -1, backIn = -1;
                if (!turnAroundEdge(mSorted[c], k, m, end, endOut, endIn)) {
                    std::cout << "error" << std::endl;
                    n.record.link[m] = kNoLink;
                    continue;
                }
                // Turning back from the far end must arrive at the same tetrahedron and face;
                // otherwise the two new tetrahedra would not name each other.
                if (!turnAroundEdge(end, endOut, endIn, back, backOut, backIn) || back != mSorted[c] || backOut != k)
                    std::cout << "error" << std::endl;
                // The neighbour is the new tetrahedron on the boundary face where the turn ended;
                // the shared face lies opposite its vertex endIn.
                n.record.link[m] = makeLink(mNewSlots[size_t(mCavityPosition[end])][endOut], endIn);
            }
            madeAt[n.slot] = made.size();
            made.push_back(n);
        }
    }

    // Checks the links among the new tetrahedra while they are still only in memory here. The face
    // opposite i is left out, as it leads outside the cavity.
    for (NewTet& n : made) {
        for (int m = 0; m < 4; ++m) {
            const int32_t link = n.record.link[m];
            if (link == kNoLink || n.record.vertex[m] == i)
                continue;
            const auto partner = madeAt.find(linkIndex(link));
            if (partner == madeAt.end())
                continue;
            const int32_t backLink = made[partner->second].record.link[linkFace(link)];
            if (linkIndex(backLink) != n.slot)
                std::cout << "error :" << linkIndex(backLink) << " != " << n.slot << std::endl;
            else if (linkFace(backLink) != m)
                std::cout << "error :" << m << " != " << linkFace(backLink) << std::endl;
        }
    }
    // From here on the old cavity records are overwritten, so nothing below may read them.
    // computeSphere() leaves the new records unmarked.
    for (NewTet& n : made) {
        computeSphere(n.record);
        mPool[n.slot] = n.record;
    }
    // Outer neighbours still name the old cavity slots. They are redirected before compact(),
    // which follows links in both directions.
    for (const NewTet& n : made)
        for (int k = 0; k < 4; ++k)
            if (n.record.vertex[k] == i && n.record.link[k] != kNoLink)
                mPool[linkIndex(n.record.link[k])].link[linkFace(n.record.link[k])] = makeLink(n.slot, k);
    // The next search starts next to this point, so input with spatial order gives short walks.
    // Set before compact() so that a move can update it.
    hint = made.empty() ? 0 : made.front().slot;
    compact(freed, hint);
}

// Closes the gaps left by freed slots so that indices 0 to last() are all live, which the scans
// over the pool rely on.
void DelaunayBuilder::compact(std::vector<int32_t>& freed, int32_t& hint)
{
    if (freed.empty())
        return;
    // Sorted for the binary search, and so that the loop over holes can stop at the first one in
    // the tail.
    std::sort(freed.begin(), freed.end());
    const int32_t count = int32_t(freed.size());
    // First index past the shrunken pool. With last = 9 and slots 3 and 8 freed, end is 8: record
    // 9 moves into 3, 8 is simply dropped, and last becomes 7.
    const int32_t end = mPool.last() - count + 1;
    // Only live records move: a freed record in the tail is dropped with it,
    // and no link is ever rewritten from a stale record.
    std::vector<int32_t> movers;
    for (int32_t t = end; t <= mPool.last(); ++t)
        if (!std::binary_search(freed.begin(), freed.end(), t))
            movers.push_back(t);
    size_t next = 0;
    for (int32_t hole : freed) {
        if (hole >= end)
            break;
        // Cannot run out: the tail has as many slots as were freed, so its live records match the
        // holes below it one for one.
        const int32_t from = movers[next++];
        tTetrahedron& target = mPool[hole];
        target = mPool[from];
        // Updates the neighbours wherever they are now. If a neighbour moves later, it takes the
        // corrected link along.
        for (int k = 0; k < 4; ++k)
            if (target.link[k] != kNoLink)
                mPool[linkIndex(target.link[k])].link[linkFace(target.link[k])] = makeLink(hole, k);
        if (hint == from)
            hint = hole;
    }
    mPool.shrink(count);
    if (hint > mPool.last())
        hint = 0;
}

// Checks for every tetrahedron that each link is returned by its neighbour, that the two share the
// three corners of the face, and that the volume is positive. It covers the whole pool after each
// insertion, so total cost grows with points times tetrahedra.
void DelaunayBuilder::verify()
{
    for (int32_t i = 0; i <= mPool.last(); ++i) {
        const tTetrahedron& t = mPool[i];
        for (int j = 0; j < 4; ++j) {
            const int32_t link = t.link[j];
            if (link == kNoLink)
                continue;
            const int32_t n = linkIndex(link);
            const int k = linkFace(link);
            if (n > mPool.last() || mPool[n].link[k] != makeLink(i, j)) {
                std::cout << "error: incorrect connexity" << std::endl;
                break;
            }
            bool shared = true;
            for (int v = 0; v < 4; ++v) {
                if (v == k)
                    continue;
                // Each corner of the neighbour's face k must be found among this tetrahedron's
                // corners other than j; their order does not matter.
                const int32_t corner = vertexOf(mPool[n], v);
                bool found = false;
                for (int w = 0; w < 4; ++w)
                    found = found || (w != j && vertexOf(t, w) == corner);
                shared = shared && found;
            }
            if (!shared) {
                std::cout << "error: incorrect neighbour" << std::endl;
                break;
            }
        }
        if (orientation(vertexOf(t, 0), vertexOf(t, 1), vertexOf(t, 2), vertexOf(t, 3)) <= 0.0)
            std::cout << "error: non positive tetrahedron" << std::endl;
    }
}

void DelaunayBuilder::build()
{
    // Five tetrahedra fill the cube: a central one and four at alternate
    // corners.
    static constexpr int32_t kCube[5][4] = {{0, 1, 2, 4}, {2, 1, 3, 7}, {5, 4, 7, 1}, {4, 6, 7, 2}, {4, 1, 2, 7}};
    // {tetrahedron, face} across each face, -1 on the cube's hull. The first entry says that face
    // 0 of tetrahedron 0 is face 3 of the central one, both with corners 1, 2 and 4.
    static constexpr int32_t kCubeLinks[5][4][2] = {
        {{4, 3}, {-1, 0}, {-1, 0}, {-1, 0}}, {{-1, 0}, {-1, 0}, {4, 0}, {-1, 0}}, {{4, 2}, {-1, 0}, {-1, 0}, {-1, 0}},
        {{-1, 0}, {4, 1}, {-1, 0}, {-1, 0}}, {{1, 2}, {3, 1}, {2, 0}, {0, 0}},
    };
    for (int t = 0; t < 5; ++t) {
        tTetrahedron& record = mPool[mPool.append()];
        for (int k = 0; k < 4; ++k) {
            record.vertex[k] = kCube[t][k];
            record.link[k] = kCubeLinks[t][k][0] < 0 ? kNoLink : makeLink(kCubeLinks[t][k][0], kCubeLinks[t][k][1]);
        }
        computeSphere(record);
    }

    int32_t hint = 0;
    const int32_t total = int32_t(mPoints.size() / 3);
    // Indices 0 to 7 are the cube corners, already used above.
    for (int32_t i = 8; i < total; ++i) {
        const Vec p = point(i);
        const int32_t start = locate(p, hint);
        if (start < 0) {
            std::cout << "error: point " << i << " skipped, no sphere holds it" << std::endl;
            // The point stays in the array, so later indices do not shift, but no tetrahedron
            // refers to it.
            continue;
        }
        // Leaves room for 65536 new records, because the limit is tested only between insertions,
        // not on each append.
        if (mPool.size() > kMaxTetrahedra - kPageSize) {
            std::cout << "error: too many tetrahedra, stopped at point " << i << std::endl;
            break;
        }
        growCavity(start, p);
        dump(i);
        fillCavity(i, hint);
        verify();
    }
    // The result is in the scaled, jittered coordinates and includes the cube corners and the
    // tetrahedra that touch them.
    if (mRun) {
        mRun->points = mPoints;
        mRun->tetrahedra.clear();
        for (int32_t t = 0; t <= mPool.last(); ++t) {
            const tTetrahedron& record = mPool[t];
            mRun->tetrahedra.push_back(
                {vertexOf(record, 0), vertexOf(record, 1), vertexOf(record, 2), vertexOf(record, 3)});
        }
    }
}

} // namespace

// Brings the points into the unit range the builder's tolerances are meant for. An empty buffer,
// one without positions or one that is too large returns early and leaves run untouched.
void detail::computeDelaunayTetrahedralization(const oxVertexBuffer& vertices, const std::string& dumpFolder,
                                               uint32_t maxDumps, DelaunayRun* run)
{
    const int count = vertices.GetVertexQuantity();
    if (count <= 0 || !vertices.GetAttributes().HasPosition())
        return;
    if (int64_t(count) + 8 > kMaxPoints) {
        std::cout << "error: " << count << " points are too many" << std::endl;
        return;
    }
    float lo[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::infinity()};
    // Minus infinity, so the first point sets both bounds.
    float hi[3] = {-lo[0], -lo[1], -lo[2]};
    for (int v = 0; v < count; ++v) {
        const float* p = vertices.PositionTuple(v);
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    float centre[3];
    float extent = 0.0f;
    for (int a = 0; a < 3; ++a) {
        centre[a] = (lo[a] + hi[a]) * 0.5f;
        extent = std::max(extent, hi[a] - lo[a]);
    }
    // Coincident points have no extent: they stay at the centre and only the
    // jitter tells them apart.
    const float scale = extent > 0.0f ? 1.0f / extent : 1.0f;

    // Input coordinates end up within about 0.505 of the origin, well inside the cube from -1 to
    // 1.01. With bounds 8 and 12 as the longest side, 12 becomes (12 - 10) / 4 = 0.5.
    std::vector<float> points(size_t(count + 8) * 3);
    // Bits 0, 1 and 2 of the corner number choose the high side in x, y and z: corner 5 is (1.01,
    // -1, 1.01). The cube tables in build() depend on this numbering.
    for (int c = 0; c < 8; ++c) {
        points[size_t(c) * 3 + 0] = (c & 1) ? 1.01f : -1.0f;
        points[size_t(c) * 3 + 1] = (c & 2) ? 1.01f : -1.0f;
        points[size_t(c) * 3 + 2] = (c & 4) ? 1.01f : -1.0f;
    }
    // A shift between -0.005 and 0.005, which breaks up the coplanar and cospherical points of
    // regular input.
    const auto jitter = [] { return (float(oxMeshRandom::seededRand()) / float(oxMeshRandom::kMax) - 0.5f) * 0.01f; };
    for (int v = 0; v < count; ++v) {
        const float* p = vertices.PositionTuple(v);
        float* q = &points[size_t(v + 8) * 3];
        for (int a = 0; a < 3; ++a)
            q[a] = (p[a] - centre[a]) * scale;
        // Each axis takes its own draw, z first; another order would give the same seed a
        // different mesh.
        q[2] += jitter();
        q[1] += jitter();
        q[0] += jitter();
    }
    DelaunayBuilder builder(points, size_t(count), dumpFolder, maxDumps, run);
    builder.build();
}

// Passes no run, so the tetrahedra are discarded at the end; what remains are the dump files and
// the console messages.
void ComputeDelaunayTetrahedralization(const oxVertexBuffer& vertices, const std::string& dumpFolder, uint32_t maxDumps)
{
    if (detail::refusesPointsInput(vertices, "Delaunay tetrahedralisation"))
        return;
    detail::computeDelaunayTetrahedralization(vertices, dumpFolder, maxDumps, nullptr);
}

} // namespace ox
