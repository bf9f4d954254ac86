// Reading and writing a generated 100 MB JSON document (nested objects,
// arrays of reals and integers, strings with escapes) with this library,
// RapidJSON and nlohmann-json, in one run:
//   parse       our in-place parser against RapidJSON's in-situ parse (both on
//               a fresh copy of the text, the copy not timed);
//   variants    text to an oxVariant tree against nlohmann-json's parse into
//               its own tree;
//   write       an oxVariant tree to compact text against nlohmann-json's dump
//               of the same tree (RapidJSON's writer over its document is shown
//               as well).
// Each figure is the best of three runs in processor time, the contenders
// taking turns; ratios are ours over the anchor.
#include "json/Json2Variant.h"
#include "json/detail/oxJsonParser.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr size_t kTargetBytes = 100u * 1024 * 1024;

struct Document {
    Document()
    {
        text.reserve(kTargetBytes + 4096);
        text += "{\"format\":\"bench\",\"items\":[";
        uint64_t state = 88172645463325252ull;
        auto next = [&state]() {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return state;
        };
        char number[64];
        while (text.size() < kTargetBytes) {
            if (items > 0)
                text += ',';
            text += "{\"id\":";
            text += std::to_string(items);
            text += ",\"name\":\"part \\\"";
            text += std::to_string(next() % 100000);
            text += "\\\" caf\\u00e9 \\\\ line\\nnext\\t\xC3\xA9t\xC3\xA9\",\"reals\":[";
            for (int i = 0; i < 12; ++i) {
                const double value = static_cast<double>(static_cast<int64_t>(next() % 2000000) - 1000000) / 1024.0 +
                                     static_cast<double>(next() % 1000) * 1e-7;
                const int n = std::snprintf(number, sizeof number, "%s%.17g", i ? "," : "", value);
                text.append(number, static_cast<size_t>(n));
            }
            text += "],\"counts\":[";
            for (int i = 0; i < 12; ++i) {
                if (i)
                    text += ',';
                text += std::to_string(static_cast<int64_t>(next() % 4000000000ull) - 2000000000);
            }
            text += "],\"flags\":{\"visible\":true,\"locked\":false,\"owner\":null},\"transform\":{\"matrix\":[1,0,0,0,"
                    "0,1,0,0,0,0,1,0,";
            text += std::to_string(next() % 1000);
            text += ".5,2.25,-3.125,1],\"label\":{\"text\":\"a/b \\/ c\",\"size\":12}}}";
            ++items;
        }
        text += "]}";
    }

    std::string text;
    size_t items = 0;
};

const Document& document()
{
    static const Document generated;
    return generated;
}

// One contender of a comparison: setup runs untimed before each timed run of work.
struct Contender {
    std::function<void()> setup;
    std::function<void()> work;
};

// Milliseconds of processor time of this process (user and system, page
// faults included): every contender runs on this one thread, and unlike the
// wall clock it does not count the time a shared machine gives to others.
double processMillis()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Best of three runs of each contender, in processor time. The runs take turns
// (and the order flips each round), so that a change of load on a shared
// machine falls on both sides of a ratio alike.
std::vector<double> bestOfThree(const std::vector<Contender>& contenders)
{
    std::vector<double> best(contenders.size(), 1e300);
    for (int run = 0; run < 3; ++run) {
        for (size_t turn = 0; turn < contenders.size(); ++turn) {
            const size_t index = run % 2 == 0 ? turn : contenders.size() - 1 - turn;
            contenders[index].setup();
            const double start = processMillis();
            contenders[index].work();
            const double ms = processMillis() - start;
            best[index] = ms < best[index] ? ms : best[index];
        }
    }
    return best;
}

void BM_JsonReadWrite100MB(benchmark::State& state)
{
    const Document& doc = document();
    const std::string& text = doc.text;

    for (auto _ : state) {
        // The anchor's reader counts what the generator claims to have written.
        rapidjson::Document check;
        check.Parse(text.c_str(), text.size());
        if (check.HasParseError() || check["items"].Size() != doc.items) {
            state.SkipWithError("the generated document is not what it claims");
            return;
        }

        size_t ourNodes = 0;
        std::vector<char> ourBuffer;
        std::vector<char> rapidBuffer;
        const std::vector<double> parse = bestOfThree({
            {[&]() { ourBuffer.assign(text.c_str(), text.c_str() + text.size() + 1); },
             [&]() {
                 ox::json::detail::JsonZoneAllocator allocator;
                 ox::json::detail::JsonValue value;
                 char* end = nullptr;
                 if (ox::json::detail::parseJsonText(ourBuffer.data(), &end, &value, allocator) !=
                     ox::json::detail::JsonParseResult::Ok)
                     state.SkipWithError("our parser refused the document");
                 ourNodes += value.getTag();
             }},
            {[&]() { rapidBuffer.assign(text.c_str(), text.c_str() + text.size() + 1); },
             [&]() {
                 rapidjson::Document insitu;
                 insitu.ParseInsitu(rapidBuffer.data());
                 if (insitu.HasParseError())
                     state.SkipWithError("RapidJSON refused the document");
             }},
        });
        ourBuffer = std::vector<char>();
        rapidBuffer = std::vector<char>();
        const double oursParse = parse[0];
        const double rapidInsitu = parse[1];

        ox::oxVariant::oxVariantMapImpl tree;
        nlohmann::json nlohmannTree;
        const std::vector<double> variants = bestOfThree({
            {[&]() { tree.clear(); },
             [&]() {
                 if (!ox::json::Json2Variant::Convert(text.data(), text.size(), tree))
                     state.SkipWithError("our reader refused the document");
             }},
            {[&]() { nlohmannTree = nlohmann::json(); }, [&]() { nlohmannTree = nlohmann::json::parse(text); }},
        });
        const double oursVariants = variants[0];
        const double nlohmannParse = variants[1];
        if (tree.getValue("items").getList().size() != doc.items)
            state.SkipWithError("our tree lost items");

        std::string ourText;
        std::string nlohmannText;
        rapidjson::StringBuffer rapidText;
        const std::vector<double> write = bestOfThree({
            {[&]() {
                 ourText.clear();
                 ourText.shrink_to_fit();
             },
             [&]() {
                 if (!ox::json::Json2Variant::Convert(tree, ourText, false))
                     state.SkipWithError("our writer failed");
             }},
            {[&]() {
                 nlohmannText.clear();
                 nlohmannText.shrink_to_fit();
             },
             [&]() { nlohmannText = nlohmannTree.dump(); }},
            {[&]() { rapidText.Clear(); },
             [&]() {
                 rapidjson::Writer<rapidjson::StringBuffer> writer(rapidText);
                 check.Accept(writer);
             }},
        });
        const double oursWrite = write[0];
        const double nlohmannWrite = write[1];
        const double rapidWrite = write[2];

        state.counters["MB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
        state.counters["items"] = static_cast<double>(doc.items);
        state.counters["parse_ours_ms"] = oursParse;
        state.counters["parse_rapidjson_insitu_ms"] = rapidInsitu;
        state.counters["parse_ratio"] = oursParse / rapidInsitu;
        state.counters["variants_ours_ms"] = oursVariants;
        state.counters["variants_nlohmann_ms"] = nlohmannParse;
        state.counters["variants_ratio"] = oursVariants / nlohmannParse;
        state.counters["write_ours_ms"] = oursWrite;
        state.counters["write_nlohmann_ms"] = nlohmannWrite;
        state.counters["write_rapidjson_ms"] = rapidWrite;
        state.counters["write_ratio"] = oursWrite / nlohmannWrite;
        std::printf("\nJSON 100 MB (%zu items, %.1f MB)\n", doc.items, static_cast<double>(text.size()) / 1048576.0);
        std::printf("  parse     ours %8.1f ms   RapidJSON in situ %8.1f ms   ratio %.2f (goal <= 1.5)\n", oursParse,
                    rapidInsitu, oursParse / rapidInsitu);
        std::printf("  variants  ours %8.1f ms   nlohmann-json     %8.1f ms   ratio %.2f (goal < 1)\n", oursVariants,
                    nlohmannParse, oursVariants / nlohmannParse);
        std::printf("  write     ours %8.1f ms   nlohmann-json     %8.1f ms   ratio %.2f (goal < 1); RapidJSON %.1f ms\n",
                    oursWrite, nlohmannWrite, oursWrite / nlohmannWrite, rapidWrite);
        std::printf("  written   ours %zu bytes, nlohmann-json %zu bytes\n", ourText.size(), nlohmannText.size());
        benchmark::DoNotOptimize(ourNodes);
    }
}

BENCHMARK(BM_JsonReadWrite100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
