// Per-vertex access of interleaved vertex buffers: the typed accessors in a
// transform loop against a raw float loop over the same bytes, vertex copies
// between layouts, and conversion of a whole buffer to another layout.
#include "scenegraph/buffers/oxVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// All four benchmarks report 65536 items per iteration, so their rates can be compared vertex for
// vertex.
constexpr int kVertices = 1 << 16;

// Position stays at three channels and the one texture coordinate set at two; callers vary just
// the normal and color widths.
ox::oxAttributes layout(int normal, int color)
{
    ox::oxAttributes a;
    a.SetPositionChannels(3);
    a.SetNormalChannels(normal);
    a.SetColorChannels(0, color);
    a.SetTCoordChannels(0, 2);
    return a;
}

void TypedAccessors(benchmark::State& state)
{
    ox::oxVertexBuffer buffer(layout(3, 4), kVertices);
    for (auto _ : state) {
        for (int i = 0; i < kVertices; ++i)
            buffer.Position3(i) += buffer.Normal3(i) * 0.5f;
        // Makes the compiler assume the buffer is read here, so it can't drop the loop's stores as
        // unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(TypedAccessors);

void RawFloats(benchmark::State& state)
{
    ox::oxVertexBuffer buffer(layout(3, 4), kVertices);
    const int stride = buffer.GetVertexSizeByte() / 4;
    for (auto _ : state) {
        // Fetched again for each iteration because the loop below moves v past the last vertex.
        float* v = reinterpret_cast<float*>(buffer.getDataByte());
        // Counts on the three normal floats following the three position floats directly, which is
        // why the normal is read at v[3 + k].
        for (int i = 0; i < kVertices; ++i, v += stride)
            for (int k = 0; k < 3; ++k)
                v[k] += v[3 + k] * 0.5f;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(RawFloats);

void CopyVertexBetweenLayouts(benchmark::State& state)
{
    ox::oxVertexBuffer source(layout(3, 4), kVertices);
    ox::oxVertexBuffer target(layout(3, 3), kVertices);
    for (auto _ : state) {
        // Source and target differ in color width alone, four channels against three.
        for (int i = 0; i < kVertices; ++i)
            target.copyVertex(&source, i, i);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(CopyVertexBetweenLayouts);

void BuildCompatibleArrayPacked(benchmark::State& state)
{
    ox::oxVertexBuffer source(layout(3, 4), kVertices);
    const ox::oxAttributes target = layout(3, 4);
    for (auto _ : state) {
        int size = 0;
        char* out = nullptr;
        source.BuildCompatibleArray(target, true, size, out);
        benchmark::DoNotOptimize(out);
        // The caller owns the returned array, so its release is timed along with the conversion.
        delete[] out;
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BuildCompatibleArrayPacked);

} // namespace
