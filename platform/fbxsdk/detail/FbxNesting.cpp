/*
 * Measures how deep the node hierarchy of an FBX, Collada or 3DS file goes, without building a
 * scene. FBX model links and Collada nodes become a graph of child indices, on which one shared
 * search finds the longest path and a node that lies on a cycle. 3DS nodes are placed one by one
 * from their position numbers, and their depth is counted along the way. Small walkers over XML
 * tags and 3DS chunks feed these measurements through callbacks. The rest checks Collada accessors
 * against the size of their arrays and tells XML and 3DS data by their first bytes.
 */
#include "platform/fbxsdk/detail/FbxNesting.h"

#include "platform/fbxsdk/FbxRecordIndex.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace ox::fbx::detail {

namespace {

// No index at all: no cycle was found, or a node has no parent.
constexpr size_t kNone = size_t(-1);

// One attribute's value in the text of a start tag (between its name and
// its end), empty when the tag has none of that name.
std::string_view attribute(std::string_view tag, std::string_view name)
{
    size_t at = 0;
    while (at < tag.size()) {
        while (at < tag.size() && (tag[at] == ' ' || tag[at] == '\t' || tag[at] == '\r' || tag[at] == '\n'))
            ++at;
        const size_t nameStart = at;
        while (at < tag.size() && tag[at] != '=' && tag[at] != ' ' && tag[at] != '\t' && tag[at] != '\r' &&
               tag[at] != '\n')
            ++at;
        // Each turn consumes one name and its quoted value, so text inside a value is never taken
        // for a name. With id="Arm" name="x" and a search for name, the first turn reads id and
        // jumps behind its closing quote, and the second returns x. The result is a view into tag
        // and lives only as long as that text.
        const std::string_view found = tag.substr(nameStart, at - nameStart);
        while (at < tag.size() && tag[at] != '=' && tag[at] != '"' && tag[at] != '\'')
            ++at;
        if (at < tag.size() && tag[at] == '=')
            ++at;
        while (at < tag.size() && tag[at] != '"' && tag[at] != '\'')
            ++at;
        // No further quoted value. The closing slash of an empty tag, which is part of the
        // attribute text, ends up here.
        if (at >= tag.size())
            return {};
        const char quote = tag[at++];
        const size_t close = tag.find(quote, at);
        if (close == std::string_view::npos)
            return {};
        if (found == name)
            return tag.substr(at, close - at);
        at = close + 1;
    }
    return {};
}

// The end of a start or end tag opened at from (the position of its '>'),
// quoted values skipped; npos when the text ends first.
size_t tagEnd(std::string_view text, size_t from)
{
    for (size_t at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '>')
            return at;
        if (c == '"' || c == '\'') {
            // Moves to the closing quote, and the loop's own step then passes it. In name="a>b"
            // the inner bracket therefore does not end the tag.
            at = text.find(c, at + 1);
            if (at == std::string_view::npos)
                return at;
        }
    }
    return std::string_view::npos;
}

// An Empty tag opens and closes at once: no End follows it, so a visitor that keeps a stack must
// not push it.
enum class XmlTag { Start, Empty, End };

// Calls visit(kind, name, attributes) for each start, empty and end tag of
// text in order, the name without its namespace prefix; comments, CDATA,
// processing instructions and declarations are skipped.
template <class Visit>
void eachXmlTag(std::string_view text, Visit&& visit)
{
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        const auto skipTo = [&](std::string_view close) {
            // Without its closing mark the section runs to the end of the text, which also ends
            // the walk.
            const size_t found = text.find(close, at);
            at = found == std::string_view::npos ? text.size() : found + close.size();
        };
        if (rest.substr(0, 4) == "<!--") {
            skipTo("-->");
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            skipTo("]]>");
            continue;
        }
        if (rest.substr(0, 2) == "<?") {
            skipTo("?>");
            continue;
        }
        // A tag cut off by the end of the text is not reported, and the walk stops there.
        const size_t end = tagEnd(text, at + 1);
        if (end == std::string_view::npos)
            return;
        const std::string_view tag = text.substr(at + 1, end - at - 1);
        at = end + 1;
        if (tag.empty() || tag[0] == '!')
            continue;
        if (tag[0] == '/') {
            // The name of an end tag is passed on as written, prefix included. Both visitors here
            // go by the kind alone.
            visit(XmlTag::End, tag.substr(1), std::string_view());
            continue;
        }
        size_t nameEnd = 0;
        while (nameEnd < tag.size() && tag[nameEnd] != ' ' && tag[nameEnd] != '\t' && tag[nameEnd] != '\r' &&
               tag[nameEnd] != '\n' && tag[nameEnd] != '/')
            ++nameEnd;
        std::string_view name = tag.substr(0, nameEnd);
        if (const size_t colon = name.find(':'); colon != std::string_view::npos)
            name = name.substr(colon + 1);
        // For a:node id="x"/ the visitor gets Empty, the name node and the attribute text from the
        // blank after the name up to and including the slash.
        visit(tag.back() == '/' ? XmlTag::Empty : XmlTag::Start, name, tag.substr(nameEnd));
    }
}

// Copied with memcpy because chunk fields can lie at odd offsets. Nothing is checked here: the
// caller must know that two bytes are left at that position.
uint16_t read16(std::string_view bytes, size_t at)
{
    uint16_t value;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

uint32_t read32(std::string_view bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Calls visit(id, bodyStart, bodyEnd) for each chunk between begin and end,
// as the 3DS reader walks them: a chunk shorter than its header is skipped
// past the header, one longer than what is left ends where its parent does.
template <class Visit>
void eachChunk(std::string_view bytes, size_t begin, size_t end, Visit&& visit)
{
    size_t at = begin;
    // Needs begin <= end. The position never passes end, so the unsigned difference cannot wrap,
    // and each turn moves at least six bytes on, so the walk ends even on sizes of zero.
    while (end - at >= 6) {
        const uint16_t id = read16(bytes, at);
        const uint32_t size = read32(bytes, at + 2);
        const size_t bodyStart = at + 6;
        // With end at 120, a chunk at 100 that claims 50 bytes gets the body 106 to 120. One that
        // claims 0 gets an empty body, and the next header is read at 106.
        const size_t bodyEnd = size <= 6 ? bodyStart : std::min(end, at + size_t(size));
        visit(id, bodyStart, bodyEnd);
        at = bodyEnd;
    }
}

} // namespace

// Counts the nodes on the longest path down from a root, the root included; 0 when no root is
// valid. Each node is expanded once, so shared subtrees are not walked again, and the explicit
// stack keeps deep input off the call stack. With 0 linked to 1 and 2, and 1 linked to 2, the
// heights are 1 for node 2, 2 for node 1 and 3 for node 0. When cycle is set, the links that close
// a cycle were left out of the count.
size_t deepestPath(const FbxNodeGraph& children, const std::vector<size_t>& roots, size_t& cycle)
{
    // Depth first, the path an explicit stack; a node's height is known once
    // its last child is done, and a node reached again keeps it.
    enum : uint8_t { kUnseen, kOnPath, kDone };
    std::vector<uint8_t> state(children.size(), kUnseen);
    std::vector<size_t> height(children.size(), 0);
    // next is the position of the child to visit next, below the greatest height among the
    // children finished so far.
    struct Step {
        size_t node;
        size_t next;
        size_t below;
    };
    std::vector<Step> path;
    cycle = kNone;
    size_t deepest = 0;
    for (const size_t root : roots) {
        if (root >= children.size())
            continue;
        if (state[root] == kUnseen) {
            state[root] = kOnPath;
            path.push_back({root, 0, 0});
        }
        while (!path.empty()) {
            const size_t node = path.back().node;
            // All children are done, so the height is final and is handed up to the parent, which
            // is now on top of the stack.
            if (path.back().next == children[node].size()) {
                state[node] = kDone;
                height[node] = path.back().below + 1;
                path.pop_back();
                if (!path.empty())
                    path.back().below = std::max(path.back().below, height[node]);
                continue;
            }
            // The parent moves on before the child is pushed, so it resumes at the following child
            // when the child is popped.
            const size_t child = children[node][path.back().next++];
            if (child >= children.size())
                continue;
            // A link back into the current path closes a cycle. Following it would never end, so
            // it is only noted, and the first one found is kept.
            if (state[child] == kOnPath) {
                if (cycle == kNone)
                    cycle = child;
            } else if (state[child] == kDone) {
                path.back().below = std::max(path.back().below, height[child]);
            } else {
                state[child] = kOnPath;
                path.push_back({child, 0, 0});
            }
        }
        deepest = std::max(deepest, height[root]);
    }
    return deepest;
}

FbxNesting fbxNesting(const FbxRecordIndex& records)
{
    // Object 0 is the scene's root; every model connected below it is a node.
    std::unordered_map<int64_t, size_t> indexOf{{0, 0}};
    std::vector<int64_t> ids{0};
    const auto index = [&](int64_t id) {
        // The candidate index is the size of ids before the push, so indexOf and ids stay inverse
        // to each other, and ids[cycle] can later turn an index back into an object id.
        const auto [it, added] = indexOf.emplace(id, ids.size());
        if (added)
            ids.push_back(id);
        return it->second;
    };
    for (const auto& [parent, children] : records.modelLinks) {
        (void)index(parent);
        for (const int64_t child : children)
            (void)index(child);
    }
    // All ids are numbered before the graph is sized, so each has its list and the references
    // taken below stay valid.
    FbxNodeGraph graph(ids.size());
    for (const auto& [parent, children] : records.modelLinks) {
        std::vector<size_t>& below = graph[indexOf[parent]];
        for (const int64_t child : children)
            below.push_back(indexOf[child]);
    }
    FbxNesting nesting;
    size_t cycle = kNone;
    // The walk starts at object 0 alone. Models that are not linked below it add neither levels
    // nor a cycle.
    nesting.levels = deepestPath(graph, {0}, cycle);
    if (cycle != kNone) {
        const auto name = records.modelNames.find(ids[cycle]);
        nesting.cycle =
            name != records.modelNames.end() && !name->second.empty() ? name->second : std::to_string(ids[cycle]);
    }
    return nesting;
}

FbxNesting xmlNesting(std::string_view text)
{
    struct Open {
        bool node;
    };
    // One entry for each element still open, telling whether it is a node, so that an end tag
    // undoes the right count.
    std::vector<Open> open;
    std::vector<size_t> nodePath;
    FbxNodeGraph graph;
    std::vector<std::string> ids;
    std::vector<std::pair<size_t, std::string>> instances;
    std::vector<size_t> roots;
    size_t elements = 0;
    FbxNesting nesting;

    eachXmlTag(text, [&](XmlTag kind, std::string_view name, std::string_view attributes) {
        if (kind == XmlTag::End) {
            // An end tag with nothing open is ignored, which keeps the stacks from being popped
            // while empty.
            if (open.empty())
                return;
            if (open.back().node)
                nodePath.pop_back();
            else
                --elements;
            open.pop_back();
            return;
        }
        const bool empty = kind == XmlTag::Empty;
        const bool node = name == "node";
        if (node) {
            const size_t index = graph.size();
            graph.emplace_back();
            // Added even when the id is missing, since ids and graph share their indices.
            ids.emplace_back(attribute(attributes, "id"));
            if (nodePath.empty())
                roots.push_back(index);
            else
                graph[nodePath.back()].push_back(index);
            if (!empty)
                nodePath.push_back(index);
        } else if (name == "instance_node" && !nodePath.empty()) {
            std::string_view url = attribute(attributes, "url");
            if (!url.empty() && url[0] == '#')
                url.remove_prefix(1);
            // Only noted for now: the target may be declared further on in the text.
            instances.emplace_back(nodePath.back(), std::string(url));
        }
        // An empty element has no end tag, so it is not put on the stack and does not count in
        // elementLevels. An empty node has already joined the graph.
        if (empty)
            return;
        open.push_back({node});
        // Counts the elements open at once, nodes left out: a node inside one element and around
        // another gives 2.
        if (!node)
            nesting.elementLevels = std::max(nesting.elementLevels, ++elements);
    });

    std::unordered_map<std::string, size_t> byId;
    for (size_t i = 0; i < ids.size(); ++i)
        if (!ids[i].empty())
            (void)byId.emplace(ids[i], i);
    // An instance becomes one more child link; a url that matches no id is dropped. If A instances
    // B and B has one child, the path from A has 3 nodes, and levels becomes 4 with the scene's
    // root. A node that instances its own ancestor shows up as a cycle.
    for (const auto& [from, url] : instances)
        if (const auto target = byId.find(url); target != byId.end())
            graph[from].push_back(target->second);
    size_t cycle = kNone;
    // The visual scene is the scene's root.
    nesting.levels = deepestPath(graph, roots, cycle) + 1;
    if (cycle != kNone)
        nesting.cycle = ids[cycle].empty() ? std::to_string(cycle) : ids[cycle];
    return nesting;
}

// Returns a message for the first accessor that reaches beyond its array, or an empty string when
// there is none.
std::string colladaAccessorRefusal(std::string_view text)
{
    const auto number = [](std::string_view value, uint64_t fallback) {
        uint64_t read = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), read);
        // The whole value must be a number: 12x, -1, an empty value or one too large for 64 bits
        // gives the fallback.
        return error == std::errc() && end == value.data() + value.size() ? read : fallback;
    };
    std::unordered_map<std::string, uint64_t> arrays;
    struct Accessor {
        std::string source;
        uint64_t count, stride, offset;
    };
    // Checked only after the walk, so an accessor may come before its array.
    std::vector<Accessor> accessors;
    eachXmlTag(text, [&](XmlTag kind, std::string_view name, std::string_view attributes) {
        if (kind == XmlTag::End)
            return;
        if (name.size() > 6 && name.substr(name.size() - 6) == "_array") {
            (void)arrays.emplace(std::string(attribute(attributes, "id")), number(attribute(attributes, "count"), 0));
        } else if (name == "accessor") {
            std::string_view source = attribute(attributes, "source");
            if (!source.empty() && source[0] == '#')
                source.remove_prefix(1);
            accessors.push_back({std::string(source), number(attribute(attributes, "count"), 0),
                                 number(attribute(attributes, "stride"), 1),
                                 number(attribute(attributes, "offset"), 0)});
        }
    });
    for (const Accessor& accessor : accessors) {
        const auto array = arrays.find(accessor.source);
        if (accessor.count == 0 || array == arrays.end())
            continue;
        // offset + count * stride values, without overflow.
        const uint64_t size = array->second;
        // A stride of 0 counts as 1, which also keeps the division below from dividing by zero.
        const uint64_t stride = std::max<uint64_t>(accessor.stride, 1);
        // The offset is compared first so that the subtraction cannot wrap. An array of 12 values
        // with stride 3 and offset 0 has room for a count of 4, but with offset 1 only for 3, as
        // 11 / 3 rounds down.
        const bool fits = accessor.offset <= size && accessor.count <= (size - accessor.offset) / stride;
        if (!fits)
            return "an accessor of " + accessor.source + " reads past its " + std::to_string(size) + " values";
    }
    return std::string();
}

FbxNesting threeDsNesting(std::string_view bytes)
{
    // The reader's own numbers: positions are 16-bit, the last number read
    // a signed 16-bit counter, the root at position -1.
    struct Node {
        size_t parent;
        int16_t position;
        size_t depth;
    };
    std::vector<Node> nodes{{kNone, -1, 1}};
    std::unordered_map<std::string, size_t> deepestOfName;
    size_t current = 0;
    int16_t last = -1;
    FbxNesting nesting;
    nesting.levels = 1;

    const auto place = [&](uint16_t kind, size_t begin, size_t end) {
        const size_t nameEnd = bytes.find('\0', begin);
        if (nameEnd == std::string_view::npos || nameEnd >= end)
            return;
        const std::string name(bytes.substr(begin, nameEnd - begin));
        // Except in chunks of kind 0xB002, a name already placed adds no node: the deepest one of
        // that name becomes current, and the nodes that follow are placed relative to it.
        if (const auto named = deepestOfName.find(name); named != deepestOfName.end() && kind != 0xB002) {
            current = named->second;
            return;
        }
        const size_t numbers = nameEnd + 1;
        if (end < numbers + 6)
            return;
        // The stored number plus one, wrapped to 16 bits, so 0xFFFF becomes 0. It stays unsigned
        // in the comparisons below while the nodes hold signed values: from 32768 up it equals no
        // node's position and always counts as past last.
        const uint16_t position = uint16_t(read16(bytes, numbers + 4) + 1);
        Node node{0, int16_t(position), 0};
        // The same position as the current node makes a sibling, one not below last a child, and a
        // smaller one climbs to an ancestor at that position and joins it as a sibling, or goes
        // under the root if none matches. Stored numbers 0, 1, 1, 0 become 1, 2, 2, 1 and give the
        // depths 2, 3, 3, 2, so levels is 3. Only the child case sets last to the position; the
        // other two add one to it.
        if (int(nodes[current].position) == int(position) && nodes[current].parent != kNone) {
            node.parent = nodes[current].parent;
            ++last;
        } else if (int(position) >= int(last)) {
            node.parent = current;
            last = int16_t(position);
        } else {
            size_t found = current;
            while (found != kNone && nodes[found].position != node.position)
                found = nodes[found].parent;
            node.parent = found == kNone ? 0 : nodes[found].parent != kNone ? nodes[found].parent : found;
            ++last;
        }
        // The parent was placed earlier, so its depth is already final.
        node.depth = nodes[node.parent].depth + 1;
        nesting.levels = std::max(nesting.levels, node.depth);
        current = nodes.size();
        nodes.push_back(node);
        const auto [named, added] = deepestOfName.emplace(name, current);
        // A name can be placed more than once; the map moves to the new node only when that one
        // lies deeper.
        if (!added && nodes[named->second].depth < node.depth)
            named->second = current;
    };

    // A node is placed only from a 0xB010 chunk at this exact nesting. The walk must keep file
    // order, because current and last carry over from one node to the next.
    eachChunk(bytes, 0, bytes.size(), [&](uint16_t id, size_t begin, size_t end) {
        if (id != 0x4D4D && id != 0x3DC2)
            return;
        eachChunk(bytes, begin, end, [&](uint16_t id, size_t begin, size_t end) {
            if (id != 0xB000)
                return;
            eachChunk(bytes, begin, end, [&](uint16_t kind, size_t begin, size_t end) {
                if (kind < 0xB002 || kind > 0xB007)
                    return;
                eachChunk(bytes, begin, end, [&](uint16_t id, size_t begin, size_t end) {
                    if (id == 0xB010)
                        place(kind, begin, end);
                });
            });
        });
    });
    return nesting;
}

bool looksLikeXml(std::string_view head)
{
    // A UTF-8 byte order mark may come before the first tag, as may blanks. An empty or blank head
    // gives false.
    if (head.substr(0, 3) == "\xEF\xBB\xBF")
        head.remove_prefix(3);
    const size_t first = head.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && head[first] == '<';
}

bool looksLike3ds(std::string_view head)
{
    // The size is tested first because read16 does not check it; six bytes are one chunk header.
    return head.size() >= 6 && (read16(head, 0) == 0x4D4D || read16(head, 0) == 0x3DC2);
}

} // namespace ox::fbx::detail
