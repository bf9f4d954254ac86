// Feeds arbitrary CSV files to the metadata enrichment as a user may pick
// them: the first byte is the column separator, the second the string
// delimiter, the third chooses the header and the pivot column, the rest is
// the file. Each input parses, matches and imports into a small model of its
// own; a parse that fails must leave nothing to import.
//
// Built with the other fuzz targets (clang, -DOX_BUILD_FUZZ=ON):
//   cmake --build build-fuzz --target KydViewer_fuzz_MetadataEnrichment
//   mkdir -p /tmp/kyd-fuzz-csv && cp viewer/fuzz/corpus/MetadataEnrichment/* /tmp/kyd-fuzz-csv
//   cd /tmp && /path/to/build-fuzz/viewer/KydViewer_fuzz_MetadataEnrichment -fork=3 -max_total_time=600
//       -timeout=5 -rss_limit_mb=1024 /tmp/kyd-fuzz-csv
// (one line; an input takes about 0.2 s, most of it the model's tables, so
// the run forks)
#include "viewer/idcard/CsvMetadataEnrichment.h"

#include "kernel/database/oxDMDatabase.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void addPart(kyd::oxDMDatabase& database, const char* reference, bool withComponentMetadata)
{
    ox::oxSemanticMetaData* metadata = nullptr;
    if (withComponentMetadata) {
        metadata = new ox::oxSemanticMetaData;
        metadata->edit().insert({"Ref", ox::oxVariant(std::string(reference))});
    }
    const kyd::oxDMComponentId component = database.createComponent(metadata, false);
    ox::oxVariantMapImpl own;
    own.insert({"Ref", ox::oxVariant(std::string(reference))});
    own.insert({"Mass", ox::oxVariant(int64_t(3))});
    (void)database.addChildInstanceToParent(database.createInstance(component, "part", own), kyd::oxDMInstanceId());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // The file lives in memory and goes with the process, however it ends: a
    // run of millions of inputs, or a crashed child of -fork, leaves nothing
    // behind in /tmp.
    static const int fd = ::memfd_create("kyd_fuzz_enrichment.csv", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data + 3, size - 3, 0) != static_cast<ssize_t>(size - 3))
        std::abort();
    // One database emptied for each input: a new one would map and fault in
    // its first table chunks every time, which is most of an input's cost.
    static kyd::oxDMDatabase database;
    database.clearDatabase();
    addPart(database, "0123", true);
    addPart(database, "a", true);
    addPart(database, "", false);
    addPart(database, "1.5", true);

    kyd::CsvMetadataEnrichment enrichment;
    enrichment.setColumnSeparator(char(data[0]));
    enrichment.setStringDelimiter(char(data[1]));
    enrichment.setFileName(path);
    const bool header = (data[2] & 1) != 0;
    const int pivot = int(data[2] >> 1) % 4;
    if (!enrichment.parse()) {
        enrichment.updateTargets(database, pivot, "Ref", header);
        if (!enrichment.table().empty() || enrichment.componentTargetCount() + enrichment.instanceTargetCount())
            std::abort();
        return 0;
    }
    for (const auto& row : enrichment.table())
        if (row.size() > enrichment.maxColumnCount())
            std::abort();
    enrichment.updateTargets(database, pivot, "Ref", header);
    enrichment.importTargets(header);
    // Importing again changes nothing: entries are replaced, never added twice.
    ox::oxVariantMapImpl before;
    ox::oxVariantMapImpl component;
    database.getInstanceMetaData(kyd::oxDMInstanceId(1), component, before, nullptr, nullptr, nullptr);
    enrichment.importTargets(header);
    ox::oxVariantMapImpl after;
    database.getInstanceMetaData(kyd::oxDMInstanceId(1), component, after, nullptr, nullptr, nullptr);
    if (before != after)
        std::abort();
    return 0;
}
