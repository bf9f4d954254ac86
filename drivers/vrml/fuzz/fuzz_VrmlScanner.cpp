// The scanner alone over arbitrary bytes: every token is read until the end
// of the input or a scanner failure; strings are released as the grammar would.
#include "drivers/vrml/detail/VrmlLoader.h"
#include "drivers/vrml/detail/VrmlScanner.h"
#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "system/oxStringUtils.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = ox::oxStringUtils::InitializeStringUtils();
    (void)started;
    static ox::oxVrmlMeshDriver driver;
    ox::vrml::VrmlLoader loader(driver);
    loader.setMemoryInput(reinterpret_cast<const char*>(data), size);
    ox::vrml::VrmlScanner scanner(loader);
    ox::vrml::VrmlTokenValue value{};
    ox::vrml::VrmlTokenLocation location{1, 1, 1, 1};
    for (int token; (token = scanner.next(value, location)) > 0;)
        if (token == ox::vrml::VRML_ID || token == ox::vrml::VRML_STRING)
            loader.releaseString(value.handle);
    return 0;
}
