#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Poly_Triangulation;

namespace cadkernel {

enum class StlForm { Binary, Ascii, Neither };

// What a file's first bytes (up to kStlHeadSize of them) and its size make it
// as an STL. OpenCASCADE's reader takes any bytes for a binary STL and reads
// triangles out of them: only a file that is one of the two forms reaches it.
constexpr std::size_t kStlHeadSize = 512;
StlForm ClassifyStl(const std::string& head, std::uint64_t fileSize);

// Whether every node of a read STL is a point the viewer can frame and draw.
bool HasUsableStlNodes(const Poly_Triangulation& triangles);

} // namespace cadkernel
