// The main of every benchmark program: the system library is started first,
// as in the application, so that what a benchmark creates (mutexes, the log)
// finds it running.
#include "system/oxSystem.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    ox::initializeOxSystem(ox::InitType::SystemFull);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ox::terminateOxSystem();
    return 0;
}
