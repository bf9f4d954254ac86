#pragma once

#include <cstdint>

namespace ox {

// A cell or point of the octree as four 16-bit fields. A cell key holds the
// cell's integer position at its level; a point key holds the dyadic index of
// each coordinate and 0 as level, so that every cell naming the point, of
// whatever level, gives the same key.
struct tVertexKey {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t z = 0;
    std::uint16_t level = 0;

    tVertexKey() = default;
    tVertexKey(unsigned kx, unsigned ky, unsigned kz, unsigned kl)
        : x(std::uint16_t(kx)), y(std::uint16_t(ky)), z(std::uint16_t(kz)), level(std::uint16_t(kl))
    {}
    bool operator==(const tVertexKey& o) const { return x == o.x && y == o.y && z == o.z && level == o.level; }
    bool operator!=(const tVertexKey& o) const { return !(*this == o); }
};
static_assert(sizeof(tVertexKey) == 8);

// An edge between two vertex records, named by their addresses, the smaller
// first, so that both tetrahedra sharing the edge find one entry.
struct tEdgeKey {
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    tEdgeKey() = default;
    tEdgeKey(const void* a, const void* b)
    {
        const auto ua = std::uint64_t(reinterpret_cast<std::uintptr_t>(a));
        const auto ub = std::uint64_t(reinterpret_cast<std::uintptr_t>(b));
        first = ua < ub ? ua : ub;
        second = ua < ub ? ub : ua;
    }
    static tEdgeKey FromValues(std::uint64_t a, std::uint64_t b)
    {
        tEdgeKey k;
        k.first = a;
        k.second = b;
        return k;
    }
    bool operator==(const tEdgeKey& o) const { return first == o.first && second == o.second; }
    bool operator!=(const tEdgeKey& o) const { return !(*this == o); }
};
static_assert(sizeof(tEdgeKey) == 16);

} // namespace ox
