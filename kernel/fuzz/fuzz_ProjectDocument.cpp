// Feeds arbitrary bytes to the project document reader, the whole read the
// GUI's handler runs: header, index, the stored scene (kept in a converted
// file), the model database, the action states, the illustrate views and
// their export settings. Its seeds are in kernel/fuzz/corpus (see
// kydWriteFuzzSeeds.cpp); copy them to a folder of the run's own.
//
// Built with the scene graph's fuzz targets (clang, -DOX_BUILD_FUZZ=ON):
//   cmake --build build-fuzz --target KydKernel_fuzz_ProjectDocument
// and run with its dictionary:
//   mkdir -p /tmp/kyd-fuzz-document && cp kernel/fuzz/corpus/fuzz_ProjectDocument/* /tmp/kyd-fuzz-document
//   build-fuzz/kernel/KydKernel_fuzz_ProjectDocument -dict=kernel/fuzz/fuzz_ProjectDocument.dict -max_len=65536 -max_total_time=600 /tmp/kyd-fuzz-document
#include "kernel/document/kydDocumentFile.h"
#include "kernel/kydKernel.h"

#include "system/oxSystem.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>

namespace {

// The libraries start once, before the first input: their start-up alone
// takes longer than one input may.
QTemporaryDir* workFolder()
{
    static QTemporaryDir* folder = [] {
        ox::initializeOxSystem(ox::InitType::SystemFull);
        kyd::kydInitializeKernelLibrary();
        // The reader's messages stay off the fuzzer's output.
        std::freopen("/dev/null", "w", stdout);
        std::cerr.rdbuf(nullptr);
        return new QTemporaryDir;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    (void)workFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QTemporaryDir* folder = workFolder();
    const QString path = folder->filePath("input.qor3d");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    kyd::kydDocument document;
    document.setLoadNodeInfo(folder->filePath("stored/node.veb").toStdString());
    (void)kyd::kydDocumentFile::load(document, path, nullptr);
    document.clearDocument();
    return 0;
}
