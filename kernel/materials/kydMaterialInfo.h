#pragma once

#include "kernel/kydKernelApi.h"

#include <cstdint>
#include <vector>

namespace ox {
class oxMaterialState;
class oxTexture;
class oxTextureState;
} // namespace ox

namespace kyd {

// The signature of a shading: a flat byte image of a material state's
// colours, levels and glow, then one 184-byte record per texture node in
// depth-first order (every texture setting and image id). Two shadings are
// the same material when their signatures are equal byte for byte; floats
// compare by their bits, so 0.0 and -0.0 differ. Names and material ids are
// not part of it.
class KYD_KERNEL_API kydMaterialInfo {
public:
    static constexpr size_t HeaderSize = 68;
    static constexpr size_t RecordSize = 184;

    kydMaterialInfo(const ox::oxMaterialState* material, const ox::oxTextureState* texture);

    const std::vector<unsigned char>& bytes() const { return mBytes; }
    // The 32-bit ELF hash of the bytes.
    uint32_t hash() const { return Hash(mBytes); }
    static uint32_t Hash(const std::vector<unsigned char>& bytes);

    bool operator==(const kydMaterialInfo& other) const { return mBytes == other.mBytes; }

private:
    void visit(const ox::oxTexture* texture);

    std::vector<unsigned char> mBytes;
    int32_t mRecordCount = 0;
};

} // namespace kyd
