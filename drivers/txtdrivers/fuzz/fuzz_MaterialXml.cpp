// Material descriptions of arbitrary bytes: elements in any nesting, any order.
#include "drivers/txtdrivers/oxMaterialDriver.h"

#include "scenegraph/io/oxMaterialInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = "/tmp/oxfuzz-material-" + std::to_string(getpid()) + ".xml";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    // The parse errors go to the standard output: not the fuzzer's concern.
    std::cout.setstate(std::ios::failbit);
    ox::oxMaterialInfo info;
    (void)ox::oxMaterialDriver().parseMaterialInfo(&info, path);
    std::cout.clear();
    std::remove(path.c_str());
    return 0;
}
