#pragma once

#include "kernel/database/kydDMInstanceVisitor.h"
#include "kernel/kydKernelApi.h"

#include <cstdint>
#include <vector>

namespace kyd {

class oxDMDatabase;

// Keeps, in pre-order, the reachable ids of the input that have no ancestor
// in the input and no unreachable instance above them.
class KYD_KERNEL_API kydDMMinimumInstanceVisitor : public kydDMInstanceVisitor {
public:
    kydDMMinimumInstanceVisitor(const oxDMDatabase* database, const std::vector<oxDMInstanceId>* input,
                                std::vector<oxDMInstanceId>* output);
    ~kydDMMinimumInstanceVisitor() override;

    bool onInstance(oxDMInstanceId id, const InstanceData& data) override;

protected:
    // Answered from a bit set of the input ids, built once: a search of the
    // list itself would make a walk over N instances cost N times its length.
    bool inInstances(const oxDMInstanceId& id) const
    {
        return id.id < mInputBits.size() * 64 && (mInputBits[id.id >> 6] >> (id.id & 63) & 1) != 0;
    }

private:
    const std::vector<oxDMInstanceId>* mInput;
    const oxDMDatabase* mDatabase;
    std::vector<oxDMInstanceId>* mOutput;
    std::vector<uint64_t> mInputBits;
};

} // namespace kyd
