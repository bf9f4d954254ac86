#include "updater/UpdateContext.h"

#include <curl/curl.h>

#include <cstdio>

namespace ox {

// This build carries no update procedure yet (no settings tool, manifest or
// installer road): a kernel that asks for updates, or one that does not load,
// still gets the viewer, which shows its own failure when it cannot start.
int runUpdateProcedure(UpdateContext& context, int argc, char** argv)
{
    curl_global_init(CURL_GLOBAL_ALL);
    std::fprintf(stderr, "oxUpdater: no update procedure in this build; starting the viewer\n");
    const int result = startViewer(context, argc, argv);
    curl_global_cleanup();
    return result;
}

} // namespace ox
