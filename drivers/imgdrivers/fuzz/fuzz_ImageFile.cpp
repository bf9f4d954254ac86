// Image files of arbitrary bytes, as textures named by a model arrive: every
// request the driver takes, and the pictures it reads saved again. The seeds
// hold the containers a picture may hide in (an MNG holding a JPEG, TIFF
// strips sharing their data or JPEG-compressed, a PNG of many chunks); the
// dictionary holds their signatures, chunk names, markers and tags.
//
// Build it apart with clang (see the scene graph's fuzz_SceneStream.cpp):
//   cmake --build build-fuzz --target oxImgDrivers_fuzz_ImageFile
// and run it, with ASAN_OPTIONS=detect_leaks=1 and
// UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1, on inputs long enough
// for a few strips or chunks, new inputs going to a scratch folder:
//   build-fuzz/drivers/imgdrivers/oxImgDrivers_fuzz_ImageFile
//       -dict=drivers/imgdrivers/fuzz/fuzz_ImageFile.dict -max_len=65536 -max_total_time=1200
//       -rss_limit_mb=2560 /tmp/ox-image-corpus drivers/imgdrivers/fuzz/corpus/ImageFile
#include "drivers/imgdrivers/oxImageIODriver.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxTextureBudget.h"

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
    // As within a model's load, the three readings spend one budget.
    const ox::oxTextureBudget::Scope model;
    for (int request : {0, 1, 36}) {
        ox::oxPointer<ox::oxImage> image;
        if (driver.loadImage(image, path, "", ox::oxImageFormatMode(request)) && image->byteSize() < (1u << 22))
            (void)driver.saveImage(*image, path + ".png");
    }
    std::remove(path.c_str());
    std::remove((path + ".png").c_str());
    return 0;
}
