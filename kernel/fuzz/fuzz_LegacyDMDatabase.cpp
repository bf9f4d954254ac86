// Feeds arbitrary bytes to the reader of the XML model database of project
// documents before 2.8, as the document reader reaches it. The first byte
// picks the form: even, the bytes are compressed first, so that the fuzzer
// works on the XML itself; odd, they are the section as it stands (4 bytes,
// then what should be a zlib stream). It also picks the version and whether
// the ids are shifted, by offsets that differ so that a reader mixing them
// up links the wrong records. The offsets stay small: tables are indexed by
// id, so an offset near the end of the range makes any valid id address
// billions of slots, which the reader rightly allows (the document's own
// start ids are trusted) and which only exhausts the fuzzer's memory. The
// unit tests hold the refusal of ids that overflow their offset. A section
// that reads is imported into a database, whose tables must then hold.
//
// Built with the scene graph's fuzz targets (clang, -DOX_BUILD_FUZZ=ON):
//   cmake --build build-fuzz --target KydKernel_fuzz_LegacyDMDatabase
// and run with its dictionary:
//   mkdir -p /tmp/kyd-fuzz-legacy && cp kernel/fuzz/corpus/fuzz_LegacyDMDatabase/* /tmp/kyd-fuzz-legacy
//   ASAN_OPTIONS=detect_leaks=1 build-fuzz/kernel/KydKernel_fuzz_LegacyDMDatabase -dict=kernel/fuzz/fuzz_LegacyDMDatabase.dict -max_len=4096 -max_total_time=600 /tmp/kyd-fuzz-legacy
#include "kernel/database/oxDMDatabase.h"
#include "kernel/document/kydLegacyDMDatabase.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QBuffer device;
    device.setData((mode & 1) ? payload : qCompress(payload, 1));
    if (!device.open(QIODevice::ReadOnly))
        return 0;
    const int minor = (mode & 2) ? 7 : 1;
    const uint32_t componentOffset = (mode & 4) ? 10 : 0;
    const uint32_t instanceOffset = (mode & 4) ? 20 : 0;

    kyd::oxDMDatabase::ComponentTable components;
    kyd::oxDMDatabase::InstanceTable instances;
    const int result =
        kyd::kydLegacyDMDatabase::read(device, 2, minor, componentOffset, instanceOffset, components, instances);
    if (result == 0) {
        kyd::oxDMDatabase database;
        if (!database.importDB(components, instances))
            std::abort();
    }
    return 0;
}
