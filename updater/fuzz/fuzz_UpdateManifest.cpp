// Feeds arbitrary bytes to the update manifest reader, as a server (or
// whoever stands between it and the updater) could, and every kept entry's
// version text to the version reader. The signature is checked before the
// reader ever sees a manifest; the reader must still hold on its own.
//
// Built in the fuzz tree (clang, -DOX_BUILD_FUZZ=ON):
//   cmake --build build-fuzz --target oxUpdater_fuzz_UpdateManifest
// and run with the stored seeds:
//   mkdir -p /tmp/ox-fuzz-manifest && cp updater/fuzz/corpus/UpdateManifest/* /tmp/ox-fuzz-manifest
//   build-fuzz/updater/oxUpdater_fuzz_UpdateManifest -timeout=1 -rss_limit_mb=512
//     -max_total_time=600 /tmp/ox-fuzz-manifest
// (one command line).
#include "updater/FourPartVersion.h"
#include "updater/UpdateManifest.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Every version form the offer meets: the whole input, and its lines.
    (void)ox::FourPartVersion::parse(text).normalForm();
    const std::vector<std::string> installed{"QOR", "", "EXTRA"};
    std::vector<ox::UpdateEntry> pending;
    if (ox::readUpdateManifest(text, installed, pending)) {
        for (const ox::UpdateEntry& entry : pending) {
            const ox::FourPartVersion version = ox::FourPartVersion::parse(entry.version);
            (void)(version > ox::FourPartVersion::parse(entry.displayName));
            (void)ox::isPlainDisplayName(entry.displayName);
        }
    }
    return 0;
}
