#pragma once

// One input of the simplification-stream fuzzer, also replayed by the mesh
// library's tests: arbitrary bytes loaded as a scene stream, then every
// simplification geometry it made driven through its levels and compacted,
// as a viewer showing it would.

#include "meshlib/core/oxMeshLib.h"
#include "meshlib/simplification/oxSimplificationGeometry.h"

#include "scenegraph/core/oxPointer.h"
#include "scenegraph/stream/oxBaseStream.h"
#include "scenegraph/testsupport/oxTestFactories.h"

#include <cstdint>
#include <vector>

namespace ox::test {

// The caller has registered the factories (ensureTestFactories) and
// started the mesh library.
inline void feedSimplificationStream(const uint8_t* data, size_t size)
{
    std::vector<char> bytes(data, data + size);
    oxBaseStream stream;
    if (!stream.Load(bytes.data(), bytes.size()))
        return;
    std::vector<oxPointer<oxObject>> held;
    for (int i = 0; i < stream.GetObjectCount(); ++i)
        held.emplace_back(static_cast<oxObject*>(stream.GetObjectAt(i)));
    for (const oxPointer<oxObject>& object : held) {
        auto* geometry = oxStaticCast<oxSimplificationGeometry>(object.get());
        if (!geometry)
            continue;
        for (float ratio : {0.5f, 0.0f, 1.0f, 0.25f}) {
            geometry->setSimplificationRatio(ratio);
            (void)geometry->generateSimplifiedGeometry();
        }
    }
}

} // namespace ox::test
