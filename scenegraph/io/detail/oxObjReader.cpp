#include "scenegraph/io/detail/oxObjReader.h"

#include "scenegraph/geometry/oxGeometry.h"
#include "scenegraph/nodes/oxNode.h"
#include "scenegraph/states/oxMaterialState.h"
#include "system/oxDirUtils.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace ox::detail {

namespace {

// A corner piece left empty, or not given by the corner form.
constexpr int64_t kAbsent = std::numeric_limits<int64_t>::min();

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits in place; the tokens point into line.
void tokenize(char* line, std::vector<char*>& tokens)
{
    tokens.clear();
    char* c = line;
    while (*c) {
        while (*c && isSeparator(*c))
            ++c;
        if (!*c)
            break;
        tokens.push_back(c);
        while (*c && !isSeparator(*c))
            ++c;
        if (*c)
            *c++ = '\0';
    }
}

// A UTF-8 byte-order mark before the first line is no part of it.
void skipByteOrderMark(char*& line, size_t& length)
{
    if (length >= 3 && static_cast<unsigned char>(line[0]) == 0xEF && static_cast<unsigned char>(line[1]) == 0xBB &&
        static_cast<unsigned char>(line[2]) == 0xBF) {
        line += 3;
        length -= 3;
    }
}

std::string_view trimSeparators(std::string_view text)
{
    while (!text.empty() && isSeparator(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSeparator(text.back()))
        text.remove_suffix(1);
    return text;
}

bool startsWithWord(std::string_view text, std::string_view word)
{
    return text.size() >= word.size() && text.compare(0, word.size(), word) == 0 &&
           (text.size() == word.size() || isSeparator(text[word.size()]));
}

// The whole text must be the number. A leading '+' is taken as the classic
// conversions take it.
bool parseReal(const char* first, const char* last, double& value)
{
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    if (first == last)
        return false;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

// Past this the squares of float coordinates overflow (about 1.8e19), and
// every bound and distance worked out from them with it.
constexpr double kLargestCoordinate = 1e18;

// "nan" and "inf" are numbers to the conversion but no point of a model.
bool parseReal(const char* token, float& value)
{
    double real = 0.0;
    if (!parseReal(token, token + std::strlen(token), real) || !std::isfinite(real) ||
        std::fabs(real) > kLargestCoordinate)
        return false;
    value = float(real);
    return true;
}

// Decimal only: exporters write "010" meaning ten.
bool parseIndex(const char* first, const char* last, int64_t& value)
{
    if (first == last) {
        value = 0;
        return true;
    }
    if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    const auto result = std::from_chars(first, last, value, 10);
    return result.ec == std::errc() && result.ptr == last;
}

// An OBJ file is text: a control byte among its first bytes makes it a file
// of another kind, whose every line would be a complaint. The reason names
// the first such byte; empty when there is none.
std::string binaryContent(const std::string& path)
{
    constexpr size_t kLooked = 4096;
    std::ifstream file(path, std::ios::binary);
    char head[kLooked];
    file.read(head, std::streamsize(sizeof(head)));
    const size_t read = size_t(std::max<std::streamsize>(file.gcount(), 0));
    for (size_t at = 0; at < read; ++at) {
        const unsigned char byte = static_cast<unsigned char>(head[at]);
        // Tab, line and page breaks, and the end-of-file mark old editors wrote.
        const bool text = (byte >= 0x20 && byte != 0x7F) || byte == '\t' || byte == '\n' || byte == '\v' ||
                          byte == '\f' || byte == '\r' || byte == 0x1A;
        if (!text) {
            char value[8];
            std::snprintf(value, sizeof(value), "0x%02X", byte);
            return std::string("it is not text: it holds the byte ") + value + " at offset " + std::to_string(at);
        }
    }
    return std::string();
}

} // namespace

// ---------------------------------------------------------------------------

oxObjLineSource::~oxObjLineSource()
{
    if (mFd >= 0)
        ::close(mFd);
}

bool oxObjLineSource::open(const std::string& path, size_t bufferSize)
{
    mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (mFd < 0)
        return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    mFileSize = error ? 0 : uint64_t(size);
    mBuffer.reset(new char[bufferSize]);
    mBufferSize = bufferSize;
    return true;
}

bool oxObjLineSource::fill()
{
    mBegin = mEnd = 0;
    if (mEof || mError || mFd < 0)
        return false;
    for (;;) {
        const ssize_t got = ::read(mFd, mBuffer.get(), mBufferSize);
        if (got > 0) {
            mEnd = size_t(got);
            return true;
        }
        if (got == 0) {
            mEof = true;
            return false;
        }
        if (errno != EINTR) {
            mError = true;
            return false;
        }
    }
}

oxObjLineSource::Result oxObjLineSource::next(char* line, size_t capacity, char*& text, size_t& length)
{
    length = 0;
    text = line;
    for (;;) {
        if (mBegin == mEnd && !fill()) {
            if (mError)
                return Result::FAILED;
            if (length == 0)
                return Result::END;
            line[length] = '\0';
            return length + 1 >= capacity ? Result::TOO_LONG : Result::LINE;
        }
        char* start = mBuffer.get() + mBegin;
        const size_t available = mEnd - mBegin;
        char* feed = static_cast<char*>(std::memchr(start, '\n', available));
        const size_t take = feed ? size_t(feed - start) : available;
        const size_t end = feed ? 1 : 0;
        if (length + take + end + 1 >= capacity)
            return Result::TOO_LONG;
        mBegin += take + end;
        mConsumed += take + end;
        if (feed && length == 0) {
            // The whole line is in the buffer: parse it there.
            *feed = '\0';
            text = start;
            length = take;
            return Result::LINE;
        }
        std::memcpy(line + length, start, take);
        length += take;
        if (feed) {
            line[length] = '\0';
            return Result::LINE;
        }
    }
}

// ---------------------------------------------------------------------------

oxObjReader::oxObjReader(const oxObjMeshDriver& driver, std::vector<oxErrorMessage>& messages)
    : mDriver(driver),
      mMessages(messages),
      mSettings(driver.getSettings()),
      mLine(new char[oxObjMeshDriver::kLineBufferSize])
{
    mTokens.reserve(16);
    mCorners.reserve(16);
    for (auto* store : {&mPositions, &mNormals})
        store->setNbMaxPagesInMemory(mSettings.coordinatePages);
    mTCoords.setNbMaxPagesInMemory(mSettings.coordinatePages);
    mFacePaging.maxPages = mSettings.facePages;
    setPageShifts(kDefaultFirstPageShift, oxObjChunkVector<uint32_t>::kPageShift);
    for (int type = OBJ_FACE_V; type < OBJ_FACE_NONE; ++type) {
        oxAttributes& layout = mLayouts[type];
        layout.SetPositionChannels(3);
        layout.SetNormalChannels(3);
        if (type == OBJ_FACE_V_VT || type == OBJ_FACE_V_VT_VN)
            layout.SetTCoordChannels(0, 2);
    }
}

void oxObjReader::setPageShifts(uint32_t firstShift, uint32_t fullShift)
{
    OX_ASSERT(mGroups.empty() && mPositions.size() == 0 && mNormals.size() == 0 && mTCoords.size() == 0);
    OX_ASSERT(firstShift <= fullShift && fullShift < 31);
    mFacePaging.firstShift = firstShift;
    mFacePaging.fullShift = fullShift;
    for (auto* store : {&mPositions, &mNormals})
        store->setPageShifts(firstShift, fullShift);
    mTCoords.setPageShifts(firstShift, fullShift);
}

oxObjReader::~oxObjReader()
{
    countMessages();
    mGroups.clear();
    mPositions.clear();
    mNormals.clear();
    mTCoords.clear();
    removePageFolder();
}

void oxObjReader::error(int64_t code, int64_t line, const std::string& text)
{
    // A file of millions of bad lines must not make millions of messages.
    // Kinds are kept apart by their text too: an object name of a common
    // exporter and a line that really was lost are two different things.
    auto kind = mMessageKinds.find(std::make_pair(code, text));
    if (kind == mMessageKinds.end() && mMessageKinds.size() >= kMaxMessageKinds)
        for (auto it = mMessageKinds.begin(); it != mMessageKinds.end() && kind == mMessageKinds.end(); ++it)
            if (it->first.first == code)
                kind = it;
    if (kind == mMessageKinds.end()) {
        kind = mMessageKinds.emplace(std::make_pair(code, text), std::make_pair(mMessages.size(), uint64_t(0))).first;
        mMessages.emplace_back(code, line, text);
    }
    ++kind->second.second;
}

void oxObjReader::countMessages()
{
    for (const auto& [key, kind] : mMessageKinds) {
        if (kind.second < 2)
            continue;
        std::string& text = mMessages[kind.first].text;
        text += (text.empty() ? "(" : " (") + std::to_string(kind.second) + " times)";
    }
    mMessageKinds.clear();
}

bool oxObjReader::makePageFolder()
{
    std::string parent = mSettings.tempFolder.empty() ? oxDirUtils::GetTempFolderUtf8() : mSettings.tempFolder;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    // mkdtemp creates the folder exclusively with mode 0700: no other user can
    // place or swap a page file, and two loads never meet.
    std::string pattern = parent + "/oxObjPages_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        return false;
    mPageFolder = buffer.data();
    mFacePaging.folder = &mPageFolder;
    mPositions.setFileNamePattern(mPageFolder + "/vertices_%d.dat");
    mNormals.setFileNamePattern(mPageFolder + "/normals_%d.dat");
    mTCoords.setFileNamePattern(mPageFolder + "/TCoords_%d.dat");
    for (auto* store : {&mPositions, &mNormals})
        store->setUseOutOfCore(true);
    mTCoords.setUseOutOfCore(true);
    return true;
}

void oxObjReader::removePageFolder()
{
    if (mPageFolder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(mPageFolder, ignored);
    mPageFolder.clear();
}

bool oxObjReader::load(std::vector<oxPointer<oxObject>>& out, const std::string& fileName,
                       oxProgressNotifierInterface* notifier, oxCatalog<oxImage>& images)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point loadStart = Clock::now();

    mDefaultMaterial = mDriver.cloneDefaultMaterial();
    if (!mDefaultMaterial) {
        error(12, -1);
        return false;
    }

    std::string path = fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    oxObjLineSource source;
    if (!source.open(path, oxObjMeshDriver::kReadBufferSize)) {
        error(12, -1);
        return false;
    }
    if (const std::string binary = binaryContent(path); !binary.empty()) {
        error(39, -1, binary);
        return false;
    }
    if (mSettings.outOfCore && !makePageFolder()) {
        error(15, -1, "no private folder for the page files");
        return false;
    }

    oxProgressNotifierGroupCloser closer;
    const double fileSize = double(source.fileSize());
    if (notifier)
        notifier->beginStepGroup(1, 2.0 * fileSize, &closer);

    setCurrentGeometry(mSettings.defaultGeometryName);

    Clock::time_point nextReport = Clock::now() + std::chrono::milliseconds(500);
    uint64_t reported = 0;
    for (;;) {
        size_t length = 0;
        char* line = nullptr;
        const oxObjLineSource::Result result = source.next(mLine.get(), oxObjMeshDriver::kLineBufferSize, line, length);
        if (result == oxObjLineSource::Result::END)
            break;
        if (result == oxObjLineSource::Result::TOO_LONG) {
            // A cut line would silently change the model: the load fails.
            error(1, mLineNumber);
            return false;
        }
        if (result == oxObjLineSource::Result::FAILED) {
            error(12, mLineNumber);
            return false;
        }
        if (mLineNumber == 0)
            skipByteOrderMark(line, length);
        if (!handleObjLine(line, length))
            return false;
        ++mLineNumber;
        if ((mLineNumber & 1023) == 0 && Clock::now() >= nextReport) {
            const uint64_t position = source.position();
            if (notifier) {
                notifier->incrementCurrentStepProgress(double(position - reported));
                if (notifier->shouldCancel())
                    return false;
            }
            reported = position;
            nextReport = Clock::now() + std::chrono::milliseconds(500);
        }
    }

    const std::string folder = oxStringUtils::convertCharset(
        oxStringUtils::ExtractFolder(path), oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8);
    mCurrentMaterialName.clear();
    mNotifier = notifier;
    importMaterials(folder, images);
    if (cancelled())
        return false;

    (void)mPositions.syncLastPage();
    (void)mNormals.syncLastPage();
    (void)mTCoords.syncLastPage();
    // The face pages stay as they are: the build reads them next, and
    // writing the last page of every group costs a file per group.
    uint64_t largest = 0;
    for (const auto& entry : mGroups)
        largest = std::max(largest, entry->group.faces.size());
    mTokens = std::vector<char*>();
    if (largest == 0) {
        error(13, -1);
        return false;
    }

    oxPointer<oxNode> root = new oxNode;
    root->SetName(oxStringUtils::convertCharset(oxStringUtils::ExtractFileBaseName(fileName),
                                                oxStringUtils::CHARSET_SYSTEM, oxStringUtils::CHARSET_UTF8));
    const double perGroup = mGroups.empty() ? 0.0 : fileSize / double(mGroups.size());
    // The geometries of one group, one per material, share its node. Groups
    // are built in the file's order: the author's, which a sort by name
    // would turn into part_1, part_10, part_2.
    mGroupSlots = std::vector<uint64_t>();
    mCurrentGroup = nullptr;
    orderGroups();
    oxPointer<oxNode> holder;
    for (auto& entry : mGroups) {
        if (entry->group.faces.size() > 0) {
            oxPointer<oxGeometry> geometry = buildGeometry(entry->key, entry->group);
            if (geometry) {
                if (mSettings.addNodeInBetween) {
                    if (!holder || holder->GetName() != entry->key.first) {
                        holder = new oxNode;
                        holder->SetName(entry->key.first);
                        root->attachChild(holder.get());
                    }
                    holder->attachChild(geometry.get());
                } else {
                    root->attachChild(geometry.get());
                }
            }
            if (notifier) {
                notifier->incrementCurrentStepProgress(perGroup);
                if (notifier->shouldCancel())
                    return false;
            }
        }
        // A group built gives its memory back before the next one.
        entry.reset();
    }
    mGroups.clear();

    out.push_back(oxPointer<oxObject>(root.get()));
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - loadStart).count();
    std::cout << "Time to parse file " << elapsed << std::endl;
    root->UpdateGS_Flags();
    return true;
}

void oxObjReader::orderGroups()
{
    // The entries stand in the order their keys first came; a name's later
    // materials move up beside its first, since they share its node.
    std::unordered_map<std::string_view, size_t> firstOfName;
    firstOfName.reserve(mGroups.size());
    std::vector<std::pair<size_t, GroupEntry*>> records;
    records.reserve(mGroups.size());
    for (size_t i = 0; i < mGroups.size(); ++i)
        records.emplace_back(firstOfName.try_emplace(mGroups[i]->key.first, i).first->second, mGroups[i].get());
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : mGroups)
        (void)entry.release();
    for (size_t i = 0; i < records.size(); ++i)
        mGroups[i].reset(records[i].second);
}

bool oxObjReader::handleObjLine(char* line, size_t length)
{
    // Library and material names may hold blanks: they are the rest of the
    // line, taken before the line is cut up.
    const std::string_view trimmed = trimSeparators(std::string_view(line, length));
    std::string argument;
    const bool library = startsWithWord(trimmed, "mtllib");
    if (library || startsWithWord(trimmed, "usemtl"))
        argument = trimSeparators(trimmed.substr(6));
    // "mtllib" and its names are parted by a blank.
    const bool badLibrary = library && (trimmed.size() < 8 || trimmed[6] != ' ' || argument.empty());
    tokenize(line, mTokens);
    if (mTokens.empty() || mTokens[0][0] == '#')
        return true;
    const auto& table = mDriver.getObjStatements();
    const auto found = table.find(std::string_view(mTokens[0]));
    if (found == table.end()) {
        error(2, mLineNumber, mTokens[0]);
        return true;
    }
    bool stored = true;
    switch (found->second) {
    case oxObjMeshDriver::OBJ_VERTEX: parseVertex(mPositions, oxObjVertex{0.0f, 0.0f, 0.0f}, 3, stored); break;
    case oxObjMeshDriver::OBJ_NORMAL: parseVertex(mNormals, oxObjVertex{1.0f, 0.0f, 0.0f}, 4, stored); break;
    case oxObjMeshDriver::OBJ_TCOORD: parseTexCoord(stored); break;
    case oxObjMeshDriver::OBJ_MTLLIB:
        if (mTokens.size() < 2 || badLibrary)
            error(6, mLineNumber);
        else
            mLibraries.push_back(argument);
        break;
    case oxObjMeshDriver::OBJ_USEMTL:
        if (mTokens.size() < 2)
            error(7, mLineNumber);
        else
            setCurrentMaterial(argument);
        break;
    case oxObjMeshDriver::OBJ_GROUP:
        if (mTokens.size() < 2)
            error(8, mLineNumber);
        else
            setCurrentGeometry(mTokens[1]);
        break;
    case oxObjMeshDriver::OBJ_FACE: parseFace(); break;
    case oxObjMeshDriver::OBJ_SMOOTHING: break;
    }
    if (!stored)
        error(15, mLineNumber);
    return stored;
}

void oxObjReader::parseVertex(oxObjChunkVector<oxObjVertex>& store, const oxObjVertex& fallback, int code, bool& stored)
{
    oxObjVertex value;
    // A bad line still yields a value, so that later indices keep their meaning.
    if (mTokens.size() < 4 || !parseReal(mTokens[1], value.x) || !parseReal(mTokens[2], value.y) ||
        !parseReal(mTokens[3], value.z)) {
        error(code, mLineNumber);
        value = fallback;
    }
    stored = store.pushBack(value);
}

void oxObjReader::parseTexCoord(bool& stored)
{
    oxObjTCoord value;
    float* components[3] = {&value.u, &value.v, &value.w};
    bool bad = mTokens.size() < 2;
    for (size_t i = 1; i < mTokens.size() && i <= 3 && !bad; ++i) {
        if (parseReal(mTokens[i], *components[i - 1])) {
            ++value.count;
        } else if (mTokens[i][0] == '#') {
            break;
        } else {
            bad = true;
        }
    }
    if (bad || value.count == 0) {
        error(5, mLineNumber);
        value = oxObjTCoord{0.0f, 0.0f, 0.0f, 2};
    }
    stored = mTCoords.pushBack(value);
}

void oxObjReader::parseFace()
{
    if (mTokens.size() < 3) {
        error(9, mLineNumber);
        return;
    }
    mCorners.clear();
    size_t formPieces = 0;
    bool formMiddleEmpty = false;
    oxObjFaceType type = OBJ_FACE_V;
    for (size_t t = 1; t < mTokens.size(); ++t) {
        const char* piece[3] = {nullptr, nullptr, nullptr};
        const char* pieceEnd[3] = {nullptr, nullptr, nullptr};
        size_t pieces = 0;
        const char* c = mTokens[t];
        const char* start = c;
        for (;; ++c) {
            if (*c == '/' || *c == '\0') {
                if (pieces == 3) {
                    error(9, mLineNumber);
                    return;
                }
                piece[pieces] = start;
                pieceEnd[pieces] = c;
                ++pieces;
                if (*c == '\0')
                    break;
                start = c + 1;
            }
        }
        const bool middleEmpty = pieces == 3 && piece[1] == pieceEnd[1];
        if (t == 1) {
            formPieces = pieces;
            formMiddleEmpty = middleEmpty;
            type = pieces == 1   ? OBJ_FACE_V
                   : pieces == 2 ? OBJ_FACE_V_VT
                   : middleEmpty ? OBJ_FACE_V_VN
                                 : OBJ_FACE_V_VT_VN;
        } else if (pieces != formPieces || middleEmpty != formMiddleEmpty) {
            error(9, mLineNumber);
            return;
        }
        // An empty texture or normal piece gives the default value; a
        // corner without a position, or an index 0, names nothing.
        int64_t values[3] = {kAbsent, kAbsent, kAbsent};
        for (size_t p = 0; p < pieces; ++p) {
            if (p > 0 && piece[p] == pieceEnd[p])
                continue;
            if (piece[p] == pieceEnd[p] || !parseIndex(piece[p], pieceEnd[p], values[p]) || values[p] == 0) {
                error(9, mLineNumber);
                return;
            }
        }
        Corner corner;
        corner.position = values[0];
        corner.tcoord = type == OBJ_FACE_V_VT || type == OBJ_FACE_V_VT_VN ? values[1] : kAbsent;
        corner.normal = type == OBJ_FACE_V_VN || type == OBJ_FACE_V_VT_VN ? values[2] : kAbsent;
        mCorners.push_back(corner);
    }
    addFace(mCorners, type);
}

void oxObjReader::setCurrentGeometry(const std::string& name)
{
    mCurrentGroupName = name;
    selectGroup();
}

void oxObjReader::setCurrentMaterial(const std::string& name)
{
    mCurrentMaterialName = name;
    selectGroup();
}

namespace {

uint64_t hashGroupKey(std::string_view name, std::string_view material)
{
    const uint64_t h = std::hash<std::string_view>()(name);
    return h ^ (std::hash<std::string_view>()(material) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

} // namespace

oxObjReader::GroupEntry& oxObjReader::findOrAddGroup(std::string_view name, std::string_view material)
{
    // A slot holds the upper half of its key's hash beside the entry number,
    // so that a probe reads an entry only when the hashes agree: a new group
    // among many never walks through the scattered entries of its neighbours.
    const uint64_t hash = hashGroupKey(name, material);
    const uint64_t tag = hash & ~uint64_t(0xFFFFFFFFu);
    size_t mask = mGroupSlots.size() - 1;
    if (!mGroupSlots.empty())
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint64_t held = mGroupSlots[slot];
            if (held == 0)
                break;
            if ((held & ~uint64_t(0xFFFFFFFFu)) != tag)
                continue;
            GroupEntry& entry = *mGroups[uint32_t(held) - 1];
            if (entry.key.first == name && entry.key.second == material)
                return entry;
        }
    // Kept at most half full, so that a probe ends soon at a free slot.
    if ((mGroups.size() + 1) * 2 > mGroupSlots.size()) {
        mGroupSlots.assign(std::max<size_t>(64, mGroupSlots.size() * 2), 0);
        mask = mGroupSlots.size() - 1;
        for (size_t id = 0; id < mGroups.size(); ++id) {
            const uint64_t entryHash = hashGroupKey(mGroups[id]->key.first, mGroups[id]->key.second);
            size_t slot = entryHash & mask;
            while (mGroupSlots[slot] != 0)
                slot = (slot + 1) & mask;
            mGroupSlots[slot] = (entryHash & ~uint64_t(0xFFFFFFFFu)) | uint64_t(id + 1);
        }
    }
    size_t slot = hash & mask;
    while (mGroupSlots[slot] != 0)
        slot = (slot + 1) & mask;
    mGroups.push_back(std::make_unique<GroupEntry>(GroupKey(std::string(name), std::string(material)), mFacePaging,
                                                   uint32_t(mGroups.size() + 1)));
    mGroupSlots[slot] = tag | uint64_t(mGroups.size());
    return *mGroups.back();
}

void oxObjReader::selectGroup()
{
    Group* selected = &findOrAddGroup(mCurrentGroupName, mCurrentMaterialName).group;
    if (mCurrentGroup && mCurrentGroup != selected && !mPageFolder.empty()) {
        // The group left gives its memory back; appending to it later reads
        // its last page in again. Small groups keep theirs while they all fit
        // in a few full pages' worth: writing a file for each would cost more
        // than their memory.
        const uint64_t fullPage = (uint64_t(1) << mFacePaging.fullShift) * sizeof(uint32_t);
        const uint64_t bytes = mCurrentGroup->faces.residentBytes();
        if (bytes >= fullPage) {
            (void)mCurrentGroup->faces.flushAll();
        } else if ((mLeftGroupBytes += bytes) > 4 * mSettings.facePages * fullPage) {
            for (auto& entry : mGroups)
                if (&entry->group != selected)
                    (void)entry->group.faces.flushAll();
            mLeftGroupBytes = 0;
        }
    }
    mCurrentGroup = selected;
}

bool oxObjReader::resolve(int64_t index, uint64_t count, int64_t& resolved) const
{
    if (index == kAbsent) {
        // Reads as the default value.
        resolved = -1;
        return true;
    }
    resolved = index < 0 ? int64_t(count) + index : index - 1;
    // Before the first element, past the last one read so far, or past what
    // a face word holds: such an index would make a vertex of nothing.
    return resolved >= 0 && uint64_t(resolved) < count && resolved < oxObjFaceWord::kIndexLimit;
}

void oxObjReader::addFace(const std::vector<Corner>& corners, oxObjFaceType faceType)
{
    if (corners.size() < 3)
        return;
    const size_t triangles = corners.size() - 2;
    Group& group = *mCurrentGroup;
    if (group.faceType != OBJ_FACE_NONE && group.faceType != faceType) {
        for (size_t k = 0; k < triangles; ++k)
            error(0, mLineNumber);
        return;
    }
    std::vector<Corner>& resolved = mCorners;
    if (&resolved != &corners)
        resolved = corners;
    for (Corner& corner : resolved) {
        if (!resolve(corner.position, mPositions.size(), corner.position) ||
            !resolve(corner.normal, mNormals.size(), corner.normal) ||
            !resolve(corner.tcoord, mTCoords.size(), corner.tcoord)) {
            error(9, mLineNumber);
            return;
        }
    }
    // A face goes in whole or not at all.
    const uint64_t before = group.faces.size();
    const bool withTCoords = faceType == OBJ_FACE_V_VT || faceType == OBJ_FACE_V_VT_VN;
    const bool withNormals = faceType == OBJ_FACE_V_VN || faceType == OBJ_FACE_V_VT_VN;
    for (size_t c = 0; c < resolved.size(); ++c) {
        const Corner& corner = resolved[c];
        if (!oxObjFaceWord::append(group.faces, corner.position, c == 0 ? oxObjFaceWord::kFaceStart : 0) ||
            (withTCoords && !oxObjFaceWord::append(group.faces, corner.tcoord, 0)) ||
            (withNormals && !oxObjFaceWord::append(group.faces, corner.normal, 0))) {
            group.faces.truncate(before);
            error(14, mLineNumber);
            return;
        }
    }
    group.triangles += triangles;
    if (triangles > 1)
        ++group.polygons;
    // Only a face that went in fixes the group's corner form.
    group.faceType = faceType;
}

bool oxObjGroupFaces::spill()
{
    auto pages = std::make_unique<oxObjChunkVector<uint32_t>>();
    pages->setPageShifts(mPaging->firstShift, mPaging->fullShift);
    pages->setNbMaxPagesInMemory(mPaging->maxPages);
    if (mPaging->folder && !mPaging->folder->empty()) {
        pages->setUseOutOfCore(true);
        pages->setFileNamePattern("f" + std::to_string(mNumber) + "_%d.dat", mPaging->folder);
    }
    for (uint32_t i = 0; i < mInlineCount; ++i)
        if (!pages->pushBack(mInline[i]))
            return false;
    mPages = std::move(pages);
    return true;
}

} // namespace ox::detail
