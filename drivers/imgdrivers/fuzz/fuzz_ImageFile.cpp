// Image files of arbitrary bytes, as textures named by a model arrive: every
// request the driver takes, and the pictures it reads saved again.
#include "drivers/imgdrivers/oxImageIODriver.h"

#include "scenegraph/images/oxImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the extension Qt may guess the format from; the
    // picture is read by its content anyway.
    static const char* const kSuffixes[] = {".png", ".jpg", ".tiff", ".bin"};
    const std::string path = "/tmp/oxfuzz-image-" + std::to_string(getpid()) + (size ? kSuffixes[data[0] % 4] : ".bin");
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    const ox::oxImageIODriver driver;
    for (int request : {0, 1, 36}) {
        ox::oxPointer<ox::oxImage> image;
        if (driver.loadImage(image, path, "", ox::oxImageFormatMode(request)) && image->byteSize() < (1u << 22))
            (void)driver.saveImage(*image, path + ".png");
    }
    std::remove(path.c_str());
    std::remove((path + ".png").c_str());
    return 0;
}
