#pragma once

#include "kernel/database/oxDMDatabase.h"
#include "kernel/kydKernelApi.h"

#include <cstdint>
#include <string>

class QIODevice;

namespace kyd {

// The model-database section of project documents before 2.8: 4 bytes, then
// a zlib stream of XML with the root "dmdb". Components and instances go to
// the tables, their ids shifted by the start ids; the list of converted files
// is dropped; "navigation" and unknown elements are skipped. The
// children of "layers" count as children of "dmdb", and reading goes on
// after "layers", so nothing placed behind it is lost.
class KYD_KERNEL_API kydLegacyDMDatabase {
public:
    // The device stands at the section. The document's result codes: 0 read;
    // 7 no readable stream, malformed XML or another root; 8 an element
    // reader failed or an instance names a component that was not read.
    // What was read before a failure stays in the tables; refusal receives
    // the reason of a refusal the user can act on (instances nested deeper
    // than a scene may), in words for the user, and is left alone otherwise.
    [[nodiscard]] static int read(QIODevice& device, int major, int minor, uint32_t startComponentId,
                                  uint32_t startInstanceId, oxDMDatabase::ComponentTable& components,
                                  oxDMDatabase::InstanceTable& instances, std::string* refusal = nullptr);
};

} // namespace kyd
