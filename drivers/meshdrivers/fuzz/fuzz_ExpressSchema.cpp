// Feeds arbitrary text to the EXPRESS schema reader and queries every entity
// it found, alone and together with the first one (a complex instance).
// Built and run as fuzz_CompressedStream.cpp says; seed it with the shipped
// schema (one command line, wrapped here):
//   build-fuzz/drivers/meshdrivers/oxMeshDrivers_fuzz_ExpressSchema -max_len=16384 -max_total_time=600
//     /tmp/ox-express-corpus drivers/meshdrivers/resources/step
#include "drivers/meshdrivers/step/ExpressSchema.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ox::express::ExpressSchema schema;
    (void)schema.parseSchema(std::string(reinterpret_cast<const char*>(data), size));
    ox::express::AttributeLists lists;
    std::string first;
    for (const auto& [name, entity] : schema.entities) {
        (void)schema.getAttributeList({name}, lists);
        if (first.empty())
            first = name;
        else
            (void)schema.getAttributeList({first, name}, lists);
    }
    return 0;
}
