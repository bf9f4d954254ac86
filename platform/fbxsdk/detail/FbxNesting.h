#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ox::fbx {
struct FbxRecordIndex;
} // namespace ox::fbx

// How deep the node tree of a file nests, measured from its bytes before
// assimp reads them: assimp's readers and its walks of the scene recurse
// once a level, so a small file nesting far enough exhausts the stack.
// Every measure is taken without recursion, and counts the levels of the
// scene the import builds, its root included.
namespace ox::fbx::detail {

struct FbxNesting {
    // Levels of nodes.
    size_t levels = 0;
    // Levels of other elements, for a format whose reader recurses through
    // every element (XML).
    size_t elementLevels = 0;
    // Not empty when a node lies inside itself (through references): the
    // tree would be endless. Names the node.
    std::string cycle;
};

// A parent and its children, by index; the walk below measures it.
using FbxNodeGraph = std::vector<std::vector<size_t>>;

// Levels below and including each of roots (1 for a leaf), the deepest
// answered; a child on the path to itself sets cycle to its index (and is
// not followed).
size_t deepestPath(const FbxNodeGraph& children, const std::vector<size_t>& roots, size_t& cycle);

// FBX: the models below object 0, as the file's connections of any kind
// place them.
FbxNesting fbxNesting(const FbxRecordIndex& records);

// Collada (any XML): <node> elements within each other and through their
// <instance_node> references, beside the nesting of all other elements.
FbxNesting xmlNesting(std::string_view text);

// Collada: why an accessor would read past the values its array declares
// (assimp reads them unchecked, and an array of no values takes it to a
// null pointer); empty when none does.
std::string colladaAccessorRefusal(std::string_view text);

// 3DS: the keyframer's nodes, placed by their hierarchy numbers as the
// 3DS reader places them (a number past the last one read goes one level
// deeper).
FbxNesting threeDsNesting(std::string_view bytes);

// Whether the bytes start as an XML document or as a 3DS file (a main or
// project chunk).
bool looksLikeXml(std::string_view head);
bool looksLike3ds(std::string_view head);

} // namespace ox::fbx::detail
