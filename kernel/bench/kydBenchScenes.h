#pragma once

// What the project benchmarks share: the kernel started in a plain Qt
// application, and a height field of triangles with normals under one
// instance node, as a load leaves it.

#include "kernel/kydKernel.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"

#include <QtCore/QCoreApplication>

#include <chrono>
#include <cstdint>

namespace kyd::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Once per process; the application object lives until the end.
inline void startKernel()
{
    static const bool started = [] {
        static int argc = 1;
        static char name[] = "benchmark";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
        kydInitializeKernelLibrary();
        return true;
    }();
    (void)started;
}

inline float gridHeight(int x, int y)
{
    return float((x * 7 + y * 3) % 11) * 0.01f;
}

// columns x rows vertices, 2 (columns - 1) (rows - 1) triangles.
inline ox::oxPointer<ox::oxNode> gridScene(int columns, int rows)
{
    ox::oxAttributes attributes;
    attributes.SetPositionChannels(3);
    attributes.SetNormalChannels(3);
    auto* vertices = new ox::oxVertexBuffer(attributes, columns * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            float* p = vertices->PositionTuple(y * columns + x);
            p[0] = float(x);
            p[1] = float(y);
            p[2] = gridHeight(x, y);
            float* n = vertices->NormalTuple(y * columns + x);
            n[0] = 0;
            n[1] = 0;
            n[2] = 1;
        }
    auto* indices = new ox::oxIndexBuffer((columns - 1) * (rows - 1) * 6, ox::oxIndexBuffer::IBT_32);
    int* out = indices->getData();
    for (int y = 0; y + 1 < rows; ++y)
        for (int x = 0; x + 1 < columns; ++x) {
            const int a = y * columns + x, b = a + 1, c = a + columns, d = c + 1;
            for (int v : {a, b, d, a, d, c})
                *out++ = v;
        }
    ox::oxPointer<ox::oxNode> root(new ox::oxNode);
    auto* part = new ox::oxNode;
    part->SetName("#kyd::i#1");
    part->attachChild(new ox::oxGeometry(vertices, indices, false, 0));
    root->attachChild(part);
    return root;
}

} // namespace kyd::bench
