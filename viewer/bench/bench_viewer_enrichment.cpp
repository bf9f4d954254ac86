// The metadata enrichment over a generated 100 MB CSV file (500,000 rows of
// 10 quoted cells) into a model of 100,000 components and 100,000 instances:
// parse, targets and import timed apart, against the raw read of the same
// file and the CSV reader's own parse in the same run, with the peak memory
// of the enrichment beside the file's size. The goals: the whole enrichment
// within 30x the raw read and 1.5x the reader's parse, targets recomputed in
// under 200 ms, peak memory under 6x the file.
#include "viewer/idcard/CsvMetadataEnrichment.h"

#include "kernel/database/oxDMDatabase.h"

#include "scenegraph/metadata/oxSemanticMetaData.h"
#include "system/oxCsvFileReader.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 500000;
constexpr int kCells = 10;
constexpr int kParts = 100000;

std::string reference(int i)
{
    char text[16];
    std::snprintf(text, sizeof(text), "P%07d", i);
    return text;
}

struct GeneratedCsv {
    GeneratedCsv()
    {
        path = "/tmp/kyd_bench_enrichment_" + std::to_string(::getpid()) + ".csv";
        std::ofstream out(path, std::ios::binary);
        std::string row = "\"Ref\"";
        for (int c = 1; c < kCells; ++c)
            row += ",\"Attribute " + std::to_string(c) + "\"";
        row += "\n";
        out << row;
        bytes = row.size();
        for (int r = 0; r < kRows; ++r) {
            // Every fifth row names a part of the model.
            row = "\"" + reference(r % 5 == 0 ? r / 5 : kParts + r) + "\"";
            for (int c = 1; c < kCells; ++c)
                row += ",\"" + std::to_string(r) + "-" + std::to_string(c) + " \"\"a\"\", b\"";
            row += "\n";
            out << row;
            bytes += row.size();
        }
    }
    ~GeneratedCsv() { std::remove(path.c_str()); }

    std::string path;
    size_t bytes = 0;
};

void buildModel(kyd::oxDMDatabase& database)
{
    for (int i = 0; i < kParts; ++i) {
        auto* metadata = new ox::oxSemanticMetaData;
        metadata->edit().insert({"Ref", ox::oxVariant(reference(i))});
        const kyd::oxDMComponentId component = database.createComponent(metadata, false);
        ox::oxVariantMapImpl own;
        own.insert({"Ref", ox::oxVariant(reference(i))});
        (void)database.addChildInstanceToParent(database.createInstance(component, "", own), kyd::oxDMInstanceId());
    }
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The processor time of this process: on a shared machine the wall clock
// also counts the time other programs held the cores.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// VmRSS or VmHWM of this process, in bytes.
double memoryField(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(std::string(field).size())) * 1024.0;
    return 0.0;
}

void BM_MetadataEnrichment(benchmark::State& state)
{
    const GeneratedCsv csv;
    kyd::oxDMDatabase database;
    buildModel(database);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpuStart = cpuSeconds();
        {
            std::ifstream in(csv.path, std::ios::binary);
            std::vector<char> buffer(1 << 20);
            size_t total = 0;
            while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0)
                total += size_t(in.gcount());
            benchmark::DoNotOptimize(total);
        }
        const double raw = seconds(start);
        const double rawCpu = cpuSeconds() - cpuStart;

        start = std::chrono::steady_clock::now();
        cpuStart = cpuSeconds();
        size_t readerRows = 0;
        {
            ox::oxCsvFileReader reader(true);
            reader.setFileName(csv.path);
            if (!reader.parseCsvFile())
                state.SkipWithError(reader.getLastError().c_str());
            readerRows = reader.getTable().size();
        }
        const double readerParse = seconds(start);
        const double readerCpu = cpuSeconds() - cpuStart;

        // The peak of the enrichment alone: the kernel forgets the earlier one.
        const double baseline = memoryField("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
        kyd::CsvMetadataEnrichment enrichment;
        enrichment.setFileName(csv.path);
        start = std::chrono::steady_clock::now();
        cpuStart = cpuSeconds();
        if (!enrichment.parse())
            state.SkipWithError(enrichment.lastError().c_str());
        const double parse = seconds(start);
        const double parseCpu = cpuSeconds() - cpuStart;
        start = std::chrono::steady_clock::now();
        cpuStart = cpuSeconds();
        enrichment.updateTargets(database, 0, "Ref", true);
        const double targets = seconds(start);
        const double targetsCpu = cpuSeconds() - cpuStart;
        start = std::chrono::steady_clock::now();
        cpuStart = cpuSeconds();
        enrichment.importTargets(true);
        const double import = seconds(start);
        const double importCpu = cpuSeconds() - cpuStart;
        const double peak = memoryField("VmHWM:") - baseline;

        if (readerRows != size_t(kRows) + 1 || enrichment.table().size() != readerRows ||
            enrichment.componentTargetCount() != size_t(kParts) || enrichment.instanceTargetCount() != size_t(kParts))
            state.SkipWithError("the generated file or model is not what it claims");
        const double whole = parse + targets + import;
        state.counters["file_MB"] = double(csv.bytes) / 1e6;
        // Each phase by the wall clock and by processor time: on a loaded
        // machine the wall clock mostly measures the wait for a core.
        const auto phase = [&state](const std::string& name, double wall, double cpu) {
            state.counters[name + "_ms"] = wall * 1e3;
            state.counters[name + "_cpu_ms"] = cpu * 1e3;
        };
        phase("raw", raw, rawCpu);
        phase("reader", readerParse, readerCpu);
        phase("parse", parse, parseCpu);
        phase("targets", targets, targetsCpu);
        phase("import", import, importCpu);
        state.counters["x_raw"] = whole / raw;
        state.counters["x_reader"] = whole / readerParse;
        const double wholeCpu = parseCpu + targetsCpu + importCpu;
        state.counters["x_raw_cpu"] = wholeCpu / rawCpu;
        state.counters["x_reader_cpu"] = wholeCpu / readerCpu;
        state.counters["peak_x_file"] = peak / double(csv.bytes);
    }
}

BENCHMARK(BM_MetadataEnrichment)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
