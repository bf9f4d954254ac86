// INI and effect files of arbitrary bytes, read into sections already
// holding one, then saved and read again.
#include "drivers/txtdrivers/oxIniDriver.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = "/tmp/oxfuzz-ini-" + std::to_string(getpid()) + ".ini";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const ox::oxIniDriver driver;
    ox::oxIniSections sections{{"a", {{"k", "v"}}}};
    if (driver.readIniFile(sections, path) && driver.saveIniFile(sections, path)) {
        ox::oxIniSections again;
        (void)driver.readIniFile(again, path);
    }
    std::remove(path.c_str());
    return 0;
}
