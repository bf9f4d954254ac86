#include "platform/cadkernel/detail/CadStlForm.h"

#include <Poly_Triangulation.hxx>

#include <cctype>
#include <cmath>

namespace cadkernel {

namespace {

constexpr std::uint64_t kBinaryHeaderSize = 84;
constexpr std::uint64_t kBinaryFacetSize = 50;

// Past this the squares of float coordinates overflow (about 1.8e19), and
// every bound and distance the viewer works out from them with it.
constexpr double kLargestCoordinate = 1e18;

bool isText(unsigned char byte)
{
    return byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == '\v';
}

bool isAscii(const std::string& head)
{
    std::size_t at = 0;
    while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at])))
        ++at;
    static const char kSolid[] = "solid";
    for (std::size_t i = 0; i + 1 < sizeof(kSolid); ++i, ++at)
        if (at >= head.size() || std::tolower(static_cast<unsigned char>(head[at])) != kSolid[i])
            return false;
    for (const char byte : head)
        if (!isText(static_cast<unsigned char>(byte)))
            return false;
    return true;
}

bool isBinary(const std::string& head, std::uint64_t fileSize)
{
    if (head.size() < kBinaryHeaderSize || fileSize <= kBinaryHeaderSize)
        return false;
    const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(head[i])); };
    const std::uint64_t count = byte(80) | byte(81) << 8 | byte(82) << 16 | byte(83) << 24;
    const std::uint64_t records = fileSize - kBinaryHeaderSize;
    // OpenCASCADE reads as many records as the count says, none for 0. Some
    // exporters pad the end with a few bytes, never with a whole record: a
    // count that does not account for the size is not an STL's.
    const std::uint64_t counted = count * kBinaryFacetSize;
    return count > 0 && records >= counted && records - counted < kBinaryFacetSize;
}

} // namespace

StlForm ClassifyStl(const std::string& head, std::uint64_t fileSize)
{
    // A binary header may itself start with "solid": the size decides first.
    if (isBinary(head, fileSize))
        return StlForm::Binary;
    if (isAscii(head))
        return StlForm::Ascii;
    return StlForm::Neither;
}

bool HasUsableStlNodes(const Poly_Triangulation& triangles)
{
    for (Standard_Integer i = 1; i <= triangles.NbNodes(); ++i) {
        const gp_Pnt node = triangles.Node(i);
        for (const double c : {node.X(), node.Y(), node.Z()})
            if (!std::isfinite(c) || std::fabs(c) > kLargestCoordinate)
                return false;
    }
    return true;
}

} // namespace cadkernel
