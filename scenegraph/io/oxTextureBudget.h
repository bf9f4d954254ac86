#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include <cstdint>
#include <memory>

namespace ox {

// What the decoded pictures of one model load may take in all. A model may
// name any number of texture files, each of them small on disk and large
// once decoded: the image drivers ask the budget of the load running on
// their thread before they decode, and reduce or refuse what no longer fits.
class OX_SCENEGRAPH_API oxTextureBudget {
public:
    // Decoded bytes all the pictures of one model may take: some thirty
    // 2048 x 2048 colour textures, or two at the largest side a texture may have.
    static constexpr uint64_t kModelBytes = uint64_t(512) << 20;

    // The budget of the model being loaded on this thread; nullptr outside a load.
    static oxTextureBudget* current();

    uint64_t remaining() const { return mRemaining; }
    // Counts a decoded picture against the budget; what passes the rest
    // empties it.
    void spend(uint64_t bytes) { mRemaining = bytes < mRemaining ? mRemaining - bytes : 0; }

    // Opens the budget of a model load on this thread for the scope's life.
    // A scope opened inside another (a model that loads others as its parts)
    // shares the outer one's budget, so that the parts do not each start anew.
    class OX_SCENEGRAPH_API Scope {
    public:
        explicit Scope(uint64_t bytes = kModelBytes);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::unique_ptr<oxTextureBudget> mOwned;
    };

private:
    explicit oxTextureBudget(uint64_t bytes) : mRemaining(bytes) {}

    uint64_t mRemaining;
};

} // namespace ox
