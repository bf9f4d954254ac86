// Feeds arbitrary bytes to the readers of the two illustrate sections of a
// project document: the scene stream whose top object is the views holder
// (names, thumbnails, cameras, frames, instance lists, transformations, cut
// planes, measurements, material differences, tags) or the export settings
// holder. Every view a load hands out is taken and released as the document
// does. Its seeds are in kernel/fuzz/corpus/fuzz_IllustrateStreams (see
// kydWriteFuzzSeeds.cpp); copy them to a folder of the run's own.
//
// Built with the scene graph's fuzz targets (clang, -DOX_BUILD_FUZZ=ON):
//   cmake --build build-fuzz --target KydKernel_fuzz_IllustrateStreams
// and run with its dictionary:
//   mkdir -p /tmp/kyd-fuzz-illustrate && cp kernel/fuzz/corpus/fuzz_IllustrateStreams/* /tmp/kyd-fuzz-illustrate
//   build-fuzz/kernel/KydKernel_fuzz_IllustrateStreams -dict=kernel/fuzz/fuzz_IllustrateStreams.dict
//     -max_len=16384 -max_total_time=600 /tmp/kyd-fuzz-illustrate
// (one command line).
#include "kernel/document/oxQStream.h"
#include "kernel/illustrate/IllustrateData.h"
#include "kernel/illustrate/IllustrateExportSettings.h"
#include "kernel/illustrate/IllustrateStreamedDatabase.h"
#include "kernel/illustrate/IllustrateStreamedExportSettings.h"
#include "kernel/kydKernel.h"

#include "system/oxSystem.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// The libraries start once, before the first input: their start-up alone
// takes longer than one input may.
bool ready()
{
    static const bool started = [] {
        static int argc = 1;
        static char name[] = "fuzz_IllustrateStreams";
        static char* argv[] = {name, nullptr};
        // Views are Qt objects; thumbnails are Qt images.
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        ox::initializeOxSystem(ox::InitType::SystemFull);
        kyd::kydInitializeKernelLibrary();
        // The reader's messages stay off the fuzzer's output.
        std::freopen("/dev/null", "w", stdout);
        std::cerr.rdbuf(nullptr);
        return true;
    }();
    return started;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    (void)ready();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)ready();
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), int(size));
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    kyd::oxQStream stream;
    if (!stream.Load(buffer, buffer.size(), nullptr))
        return 0;
    for (int i = 0; i < stream.GetObjectCount(); ++i) {
        ox::oxRttiInterface* object = stream.GetObjectAt(i);
        if (auto* views = ox::oxStaticCast<kyd::IllustrateStreamedDatabase>(object)) {
            std::vector<kyd::IllustrateData*> taken;
            views->swapContent(taken);
            for (kyd::IllustrateData* view : taken) {
                // What a view's readers touch first.
                (void)view->getThumbnail().sizeInBytes();
                (void)view->getTagMap().size();
                delete view;
            }
        } else if (auto* settings = ox::oxStaticCast<kyd::IllustrateStreamedExportSettings>(object)) {
            kyd::IllustrateExportSettings copy;
            settings->swapContent(copy);
        }
    }
    return 0;
}
