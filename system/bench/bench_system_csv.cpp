// Reading a 100 MB CSV file with quoted cells and type guessing, against the
// raw read of the same file. The file is generated once per run in the
// temporary folder and removed at exit.
#include "system/oxCsvFileReader.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kTargetBytes = 100u * 1024 * 1024;

struct GeneratedFile {
    GeneratedFile()
    {
        path = "/tmp/ox_bench_csv_" + std::to_string(::getpid()) + ".csv";
        std::ofstream out(path, std::ios::binary);
        out << "id,name,quantity,price,comment\r\n";
        std::string row;
        for (uint64_t i = 0; bytes < kTargetBytes; ++i) {
            row.clear();
            row += std::to_string(i);
            row += ",\"Part, number ";
            row += std::to_string(i % 9973);
            row += "\",";
            row += std::to_string((i * 7) % 1000);
            row += ',';
            row += std::to_string((i % 100000) / 100.0);
            row += ",\"said \"\"ok\"\" at step ";
            row += std::to_string(i % 13);
            row += "\"\r\n";
            out << row;
            bytes += row.size();
        }
    }
    ~GeneratedFile() { std::remove(path.c_str()); }

    std::string path;
    size_t bytes = 0;
};

const GeneratedFile& file()
{
    static const GeneratedFile generated;
    return generated;
}

void BM_CsvRawRead(benchmark::State& state)
{
    const GeneratedFile& f = file();
    std::vector<char> buffer(1024 * 1024);
    for (auto _ : state) {
        std::ifstream in(f.path, std::ios::binary);
        size_t total = 0;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
            total += static_cast<size_t>(in.gcount());
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}

void BM_CsvParseTypeGuess(benchmark::State& state)
{
    const GeneratedFile& f = file();
    for (auto _ : state) {
        ox::oxCsvFileReader reader(state.range(0) != 0);
        reader.setFileName(f.path);
        // Batches keep the table small, as a caller streaming a large file would.
        bool done = false;
        size_t rows = 0;
        bool ok = reader.parseFirst(done, 10000);
        rows += reader.getTable().size();
        while (ok && !done) {
            ok = reader.parseNext(done, true, 10000);
            rows += reader.getTable().size();
        }
        if (!ok)
            state.SkipWithError(reader.getLastError().c_str());
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
}

BENCHMARK(BM_CsvRawRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CsvParseTypeGuess)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
