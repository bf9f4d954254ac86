/*
 * Finds where a mesh's vertices are split although their positions coincide, and paints the result
 * over its texture layout as an image. Vertices are sorted by position to give each a
 * representative twin; triangle edges are then keyed by their ends' twins and sorted, so that the
 * copies of one geometric edge meet. The twins must be computed before the seams, which use them
 * as keys and as the index bound. Both tables stay in the private state between calls, while the
 * canvas lives for one call and gives its bytes to the image.
 */
#include "meshlib/debug/oxStitchArtifactRemover.h"

#include "meshlib/core/detail/oxMeshAccess.h"
#include "meshlib/core/oxRadixSortVector3.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "system/oxDirUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

namespace ox {

namespace {

constexpr int kSide = 2048;

struct Pixel {
    int x = 0;
    int y = 0;
};

// The pixel of a texture coordinate, clamped into the image; false for a NaN
// coordinate, which is drawn nowhere.
bool pixelOf(const Wm4::Vector2<float>& uv, Pixel& pixel)
{
    // The range is tested on the float before the conversion, because converting an out-of-range
    // float to int is undefined. A coordinate of 0.5 gives pixel 1024; 1.0 gives 2048, which is
    // held at 2047.
    auto axis = [](float c, int& out) {
        const float scaled = float(kSide) * c;
        if (std::isnan(scaled))
            return false;
        out = scaled >= float(kSide - 1) ? kSide - 1 : (scaled > 0.0f ? int(scaled) : 0);
        return true;
    };
    return axis(uv.X(), pixel.x) && axis(uv.Y(), pixel.y);
}

int clampToImage(float c)
{
    // Written as a negated comparison so that a NaN also ends at 0 instead of reaching the
    // conversion.
    if (!(c > 0.0f))
        return 0;
    return c >= float(kSide - 1) ? kSide - 1 : int(c);
}

// Owns the RGB bytes until release; copying is disabled because two owners would delete the same
// array.
class Canvas {
public:
    // The trailing parentheses zero the array, so whatever is not drawn stays black.
    Canvas() : mBytes(new unsigned char[size_t(3) * kSide * kSide]()) {}
    ~Canvas() { delete[] mBytes; }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Rows follow each other without padding, three bytes a pixel: (1, 2) starts at byte 3 * (2 *
    // 2048 + 1) = 12291. Nothing is checked here, so both coordinates must already lie in 0 to
    // 2047.
    unsigned char* pixel(int x, int y) { return mBytes + 3 * (size_t(kSide) * size_t(y) + size_t(x)); }

    // Steps along the longer axis, one pixel per step, both ends included.
    template <class Paint>
    void line(const Pixel& a, const Pixel& b, Paint paint)
    {
        const int dx = b.x - a.x, dy = b.y - a.y;
        // A line within one pixel paints nothing; past this test the longer axis has a nonzero
        // extent, so neither division below can be by zero.
        if (dx == 0 && dy == 0)
            return;
        if (dy * dy > dx * dx) {
            const float slope = float(dx) / float(dy);
            const float offset = float(a.x) - float(a.y) * slope;
            const int step = dy > 0 ? 1 : -1;
            // The end is tested after painting, which includes it and works in both directions.
            // From (0, 0) to (2, 4) the slope is 0.5, and the rows 0 to 4 get x = 0, 0, 1, 1, 2.
            for (int y = a.y;; y += step) {
                paint(pixel(clampToImage(float(y) * slope + offset), y));
                if (y == b.y)
                    break;
            }
        } else {
            const float slope = float(dy) / float(dx);
            const float offset = float(a.y) - float(a.x) * slope;
            const int step = dx > 0 ? 1 : -1;
            for (int x = a.x;; x += step) {
                paint(pixel(x, clampToImage(float(x) * slope + offset)));
                if (x == b.x)
                    break;
            }
        }
    }

    // Hands the bytes over to their new owner.
    unsigned char* release() { return std::exchange(mBytes, nullptr); }

private:
    unsigned char* mBytes;
};

} // namespace

void radixSortPairKeys(const uint64_t* records, uint64_t* permutation, uint64_t* scratch, uint64_t count)
{
    constexpr int kBytes = 16;
    // Bytes 0 to 7 come from the first value and 8 to 15 from the second, lowest byte first. Later
    // passes outrank earlier ones, which makes the second value the major key.
    auto byteOf = [records](uint64_t record, int b) {
        const uint64_t value = records[2 * record + (b < 8 ? 0 : 1)];
        return size_t((value >> (8 * (b % 8))) & 0xFFu);
    };
    // One read of the records fills the histograms of all passes: reordering the records does not
    // change how often a byte value occurs.
    std::vector<uint64_t> histogram(size_t(kBytes) * 256, 0);
    for (uint64_t i = 0; i < count; ++i) {
        for (int b = 0; b < kBytes; ++b)
            ++histogram[size_t(b) * 256 + byteOf(i, b)];
        permutation[i] = i;
    }
    uint64_t* from = permutation;
    uint64_t* to = scratch;
    for (int b = 0; b < kBytes; ++b) {
        uint64_t* offset = histogram.data() + size_t(b) * 256;
        uint64_t sum = 0;
        // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2.
        for (int value = 0; value < 256; ++value) {
            const uint64_t n = offset[value];
            offset[value] = sum;
            sum += n;
        }
        // Reading in the current order and advancing the slot after each write keeps equal bytes
        // in their earlier order; without that, a pass would destroy the work of those before it.
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t index = from[i];
            to[offset[byteOf(index, b)]++] = index;
        }
        std::swap(from, to);
    }
    // Sixteen passes: the result is back in permutation.
}

struct oxStitchArtifactRemover::Private {
    const oxTriMesh* mesh = nullptr;
    std::vector<uint64_t> twins;
    std::vector<uint64_t> seams;
    int textureSet = 0;
    std::string outputFolder;
    std::string imageFile;

    void computeTwins();
    void computeSeams();
    bool makeOutputFolder();
};

void oxStitchArtifactRemover::Private::computeTwins()
{
    const oxVertexBuffer& vertices = *mesh->getVertexBuffer();
    const uint64_t count = uint64_t(vertices.GetVertexQuantity());
    twins.assign(count, 0);
    if (count == 0)
        return;
    std::vector<float> positions(3 * count);
    for (uint64_t v = 0; v < count; ++v) {
        const Wm4::Vector3<float> p = vertices.Position3(int(v));
        std::copy_n(&p[0], 3, positions.data() + 3 * v);
    }
    std::vector<uint64_t> order(count), scratch(count);
    uint64_t* permutation = order.data();
    uint64_t* spare = scratch.data();
    radixSortVector3Keys(positions.data(), permutation, spare, count);
    auto samePosition = [&](uint64_t a, uint64_t b) {
        return positions[3 * a] == positions[3 * b] && positions[3 * a + 1] == positions[3 * b + 1] &&
               positions[3 * a + 2] == positions[3 * b + 2];
    };
    // The first vertex of each run of equal positions is its own twin, and the others copy that
    // twin along the run. With order 4, 7, 2 and only 4 and 7 coinciding, the twins of 4 and 7 are
    // 4 and that of 2 is 2. A position with a NaN equals nothing, so its vertex stays its own
    // twin.
    twins[order[0]] = order[0];
    for (uint64_t i = 1; i < count; ++i)
        twins[order[i]] = samePosition(order[i], order[i - 1]) ? twins[order[i - 1]] : order[i];
}

void oxStitchArtifactRemover::Private::computeSeams()
{
    seams.clear();
    const int triangles = detail::triangleCount(*mesh);
    const uint64_t vertices = twins.size();
    // Per triangle edge: its vertices, the one with the smaller twin first
    // (the second corner first on equal twins), and the twin pair as the key.
    std::vector<std::array<uint64_t, 2>> actual;
    std::vector<uint64_t> keys;
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(*mesh, t);
        // Triangles with a corner outside the twin table are left out, so every index stored in
        // seams is below the vertex count.
        if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices)
            continue;
        for (int k = 0; k < 3; ++k) {
            const uint64_t a = c[size_t(k)], b = c[size_t((k + 1) % 3)];
            const uint64_t ta = twins[a], tb = twins[b];
            // Ordering the ends by twin makes both sides comparable whatever their winding. If 5
            // has twin 1 and 6 has twin 2, edges (1, 2) and (6, 5) become {1, 2} and {5, 6}, both
            // with key (1, 2).
            actual.push_back(ta < tb ? std::array<uint64_t, 2>{a, b} : std::array<uint64_t, 2>{b, a});
            keys.push_back(std::min(ta, tb));
            keys.push_back(std::max(ta, tb));
        }
    }
    const uint64_t records = actual.size();
    std::vector<uint64_t> order(records), scratch(records);
    radixSortPairKeys(keys.data(), order.data(), scratch.data(), records);
    auto sameKey = [&](uint64_t a, uint64_t b) {
        return keys[2 * a] == keys[2 * b] && keys[2 * a + 1] == keys[2 * b + 1];
    };
    for (uint64_t start = 0; start < records;) {
        uint64_t end = start + 1;
        while (end < records && sameKey(order[end], order[start]))
            ++end;
        // A single use is a border and three or more have no clear pair of sides, so neither is
        // recorded. Two uses with the same vertices are an ordinary inner edge; one differing end
        // is enough for a seam.
        if (end - start == 2) {
            const auto& first = actual[order[start]];
            const auto& second = actual[order[start + 1]];
            if (first != second)
                seams.insert(seams.end(), {first[0], first[1], second[0], second[1]});
        }
        start = end;
    }
}

bool oxStitchArtifactRemover::Private::makeOutputFolder()
{
    // A folder given by the caller is used as it is, neither created nor checked here; one made
    // below is remembered and serves later calls too.
    if (!outputFolder.empty())
        return true;
    std::string parent = oxDirUtils::GetTempFolderUtf8();
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    // mkdtemp makes a new folder of mode 0700: nobody else can read the image
    // or put a file of their own in its place.
    std::string pattern = parent + "/oxStitchArtifacts_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        return false;
    outputFolder = buffer.data();
    return true;
}

oxStitchArtifactRemover::oxStitchArtifactRemover(const oxTriMesh& mesh, const std::string& outputFolder)
    : mPrivate(std::make_unique<Private>())
{
    mPrivate->mesh = &mesh;
    mPrivate->twins.assign(size_t(detail::vertexCount(mesh)), 0);
    mPrivate->outputFolder = outputFolder;
}

oxStitchArtifactRemover::~oxStitchArtifactRemover() = default;

const std::vector<uint64_t>& oxStitchArtifactRemover::getTwins() const
{
    return mPrivate->twins;
}

const std::vector<uint64_t>& oxStitchArtifactRemover::getSeams() const
{
    return mPrivate->seams;
}

const std::string& oxStitchArtifactRemover::getImageFile() const
{
    return mPrivate->imageFile;
}

void oxStitchArtifactRemover::removeArtifacts()
{
    Private& d = *mPrivate;
    // Cleared before the early returns, so that a call that saves nothing does not leave the
    // previous path behind.
    d.imageFile.clear();
    if (detail::refusesMeshInput(*d.mesh, "Stitch artifact removal"))
        return;
    const oxVertexBuffer* vertices = d.mesh->getVertexBuffer();
    if (!vertices || vertices->GetVertexQuantity() == 0 || !d.mesh->getIndexBuffer() ||
        vertices->GetAttributes().GetTCoordChannels(d.textureSet) < 2)
        return;
    // The mesh may have changed since the remover was made: tables of another
    // vertex count would be read past their end.
    if (d.twins.size() != size_t(vertices->GetVertexQuantity())) {
        d.twins.assign(size_t(vertices->GetVertexQuantity()), 0);
        d.seams.clear();
    }
    // A mesh without seams is computed again on each call; once seams are known, both tables are
    // reused while the vertex count stays the same.
    if (d.seams.empty()) {
        d.computeTwins();
        d.computeSeams();
    }

    Canvas canvas;
    std::cout << "begin fill" << std::endl;
    const uint64_t count = d.twins.size();
    auto uvPixel = [&](uint64_t v, Pixel& pixel) { return pixelOf(vertices->TCoord2(d.textureSet, int(v)), pixel); };
    // Skips the whole line when either end has a NaN coordinate.
    auto drawLine = [&](uint64_t a, uint64_t b, auto paint) {
        Pixel pa, pb;
        if (uvPixel(a, pa) && uvPixel(b, pb))
            canvas.line(pa, pb, paint);
    };
    const int triangles = detail::triangleCount(*d.mesh);
    for (int t = 0; t < triangles; ++t) {
        const auto c = detail::corners(*d.mesh, t);
        if (c[0] >= count || c[1] >= count || c[2] >= count)
            continue;
        for (int k = 0; k < 3; ++k)
            drawLine(c[size_t(k)], c[size_t((k + 1) % 3)], [](unsigned char* p) { p[1] = 255; });
    }
    // Drawn after the triangle edges, whose green is cleared here. Each seam holds two sides of
    // two vertices: 1, 2, 5, 6 gives 1-2 in red and 5-6 in blue. Where the sides overlap, both
    // bytes stay set and the pixel is magenta.
    for (size_t side = 0; 2 * side + 1 < d.seams.size(); ++side) {
        const bool even = side % 2 == 0;
        drawLine(d.seams[2 * side], d.seams[2 * side + 1], [even](unsigned char* p) {
            p[even ? 0 : 2] = 255;
            p[1] = 0;
        });
    }
    std::cout << "done?" << std::endl;
    // Drawn last so that the dots stay visible over the lines. The lowest vertex of a group is
    // skipped as v but painted as the twin of the others.
    for (uint64_t v = 0; v < count; ++v) {
        if (d.twins[v] == v)
            continue;
        for (uint64_t w : {v, d.twins[v]}) {
            Pixel pixel;
            if (uvPixel(w, pixel))
                std::fill_n(canvas.pixel(pixel.x, pixel.y), 3, 255);
        }
    }
    std::cout << "done" << std::endl;

    oxPointer<oxImage> image = new oxImage(oxImage::IT_RGB888, kSide, kSide, canvas.release(), "stitchArtifacts");
    const std::string file = d.makeOutputFolder() ? d.outputFolder + "/stitchArtifacts.png" : std::string();
    // The instance is tested before get() is called, and the path is recorded only once the save
    // has succeeded.
    if (!file.empty() && oxIoManager::msInstance && oxIoManager::get().getImageIOManager().saveImage(*image, file)) {
        d.imageFile = file;
        std::cout << "ok" << std::endl;
    } else {
        std::cout << "image not saved" << std::endl;
    }
}

} // namespace ox
