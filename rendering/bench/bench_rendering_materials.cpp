// Analysing a material description: the shader manager's walk over every
// material of a description (`analyseMaterialInfo`) against a plain walk of
// the same materials that looks up the same technique and reads the same
// pass (the anchor), alternately in the same iterations, at 32,000 and
// 200,000 materials. The passes are of a type the manager builds no program
// for, so no GL context is needed and the figure is the walk itself.
// Counters: "ns/material" for both and "vs_walk" = walk time / analysis time
// (1.0 is as fast as the plain walk). Time per material must not grow with
// the count.
#include "rendering/shading/oxShaderMgr.h"

#include "scenegraph/io/oxMaterialInfo.h"
#include "system/oxSystem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

ox::oxMaterialInfo makeDescription(int count)
{
    ox::oxMaterialInfo info;
    for (int i = 0; i < count; ++i) {
        ox::oxMaterialInfo::Material material;
        material.name = "material_" + std::to_string(i);
        ox::oxMaterialInfo::Technique& technique = material.techniques["geForce7600_GL"];
        technique.name = "geForce7600_GL";
        ox::oxMaterialInfo::Pass pass;
        pass.typeShader = "hlsl";
        pass.vertexShader = "Generic/plain.vert";
        pass.pixelShader = "Generic/plain.frag";
        technique.passes.push_back(std::move(pass));
        info.putNewMaterial(std::move(material));
    }
    return info;
}

// The anchor: every material's technique and first pass, in one walk.
int walkMaterials(const ox::oxMaterialInfo& info)
{
    int passes = 0;
    for (const auto& [name, material] : info.getMaterials()) {
        auto technique = material.techniques.find("geForce7600_GL");
        if (technique == material.techniques.end() || technique->second.passes.empty())
            continue;
        benchmark::DoNotOptimize(technique->second.passes.front().typeShader.data());
        ++passes;
    }
    return passes;
}

void BM_AnalyseMaterialDescription(benchmark::State& state)
{
    ox::initializeOxSystem(ox::InitType::SystemLight);
    const int count = int(state.range(0));
    ox::oxMaterialInfo info = makeDescription(count);
    if (int(info.getMaterialQuantity()) != count || walkMaterials(info) != count) {
        state.SkipWithError("the description does not hold the materials asked for");
        ox::terminateOxSystem();
        return;
    }
    ox::oxShaderMgr manager;
    double analyseSeconds = 0.0;
    double walkSeconds = 0.0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        manager.analyseMaterialInfo(info);
        analyseSeconds += secondsSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(walkMaterials(info));
        walkSeconds += secondsSince(start);
    }
    const double materials = double(count) * double(state.iterations());
    state.SetItemsProcessed(int64_t(materials));
    state.counters["analyse_ns/material"] = analyseSeconds * 1e9 / materials;
    state.counters["walk_ns/material"] = walkSeconds * 1e9 / materials;
    state.counters["vs_walk"] = walkSeconds / analyseSeconds;
    state.counters["shaders"] = double(manager.getShaderMap().size());
    ox::terminateOxSystem();
}
BENCHMARK(BM_AnalyseMaterialDescription)->Arg(32000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
