#pragma once

#include "meshlib/oxMeshLibApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {

class oxTriMesh;

// Orders count 16-byte records (two 64-bit values each, 2 * count values in
// all) by (second value, first value), equal records in index order: a
// stable radix sort of sixteen byte passes. Both buffers hold count entries;
// the result ends in permutation.
OX_MESHLIB_API void radixSortPairKeys(const uint64_t* records, uint64_t* permutation, uint64_t* scratch,
                                      uint64_t count);

// Examines the texture layout of a mesh whose vertices are split along
// texture seams: every vertex's twin (the lowest vertex at exactly its
// position) and the seams (geometric edges used by exactly two triangle edges
// between different vertices), drawn into a 2048 x 2048 diagnostic PNG. The
// mesh is not changed and not referenced: it must outlive the remover.
class OX_MESHLIB_API oxStitchArtifactRemover {
public:
    // The image is written into outputFolder; when that is empty, into a
    // private folder (mode 0700) made in the temporary folder on first use.
    explicit oxStitchArtifactRemover(const oxTriMesh& mesh, const std::string& outputFolder = std::string());
    ~oxStitchArtifactRemover();
    oxStitchArtifactRemover(const oxStitchArtifactRemover&) = delete;
    oxStitchArtifactRemover& operator=(const oxStitchArtifactRemover&) = delete;

    // Computes the twins and seams when no seam is known yet, draws every
    // triangle edge (green), both sides of every seam (red, blue) and every
    // twinned vertex (white) at their texture coordinates of set 0, and saves
    // the image through the image I/O manager. Nothing for a mesh without
    // vertices or without that texture-coordinate set.
    void removeArtifacts();

    // Per vertex its twin (itself when no lower vertex shares its position);
    // zero until computed.
    const std::vector<uint64_t>& getTwins() const;
    // Four vertices per seam: the two ends of its first side, then of its
    // second, each side's end with the smaller twin first.
    const std::vector<uint64_t>& getSeams() const;
    // The PNG written by the last removeArtifacts; empty when none was.
    const std::string& getImageFile() const;

private:
    struct Private;
    std::unique_ptr<Private> mPrivate;
};

} // namespace ox
