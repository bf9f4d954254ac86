#pragma once

namespace ox::gltf {

// The writer's name in the files it writes. The first writer wrote this
// viewer's Z up as it was and called itself kZUpGenerator; files of every
// other writer, this one's since it turns its scenes +Y up included, are
// read +Y up, so the writer must never call itself that again.
inline constexpr const char* kZUpGenerator = "Korvane gltf generator";
inline constexpr const char* kGenerator = "Korvane gltf generator 2";

} // namespace ox::gltf
