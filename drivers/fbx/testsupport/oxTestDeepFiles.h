#pragma once

#include <string>

namespace ox::test {

// Files of the formats read through assimp whose nodes form one chain of
// the given length, the innermost holding one triangle: written as text or
// bytes directly, since assimp's exporters recurse once a level themselves.

// Collada: <node>s within each other in the visual scene.
std::string deepColladaText(int nodes);
// ASCII FBX: models connected each to the one before, the first to the root.
std::string deepFbxText(int models);
// 3DS: keyframer nodes each naming the one before as its parent.
std::string deep3dsBytes(int nodes);

} // namespace ox::test
