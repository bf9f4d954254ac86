#include "scenegraph/io/detail/oxObjReader.h"

#include "scenegraph/io/oxTextureFileLocator.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxImageIOManager.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxLog.h"
#include "system/oxProgressNotifier.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <set>

#include <sys/stat.h>

namespace ox::detail {

namespace {

// The codes up to 37 are taken by the reader's statements and the writer.
constexpr int64_t kImageNotLoaded = 38;

bool isMtlSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void tokenizeMtl(char* line, std::vector<char*>& tokens)
{
    tokens.clear();
    char* c = line;
    while (*c) {
        while (*c && isMtlSeparator(*c))
            ++c;
        if (!*c)
            break;
        tokens.push_back(c);
        while (*c && !isMtlSeparator(*c))
            ++c;
        if (*c)
            *c++ = '\0';
    }
}

std::string_view trimMtl(std::string_view text)
{
    while (!text.empty() && isMtlSeparator(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isMtlSeparator(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isMtlNumber(const char* token)
{
    double value = 0.0;
    const char* last = token + std::strlen(token);
    const auto result = std::from_chars(token, last, value);
    return token != last && result.ec == std::errc() && result.ptr == last;
}

// The first token of a texture map statement that is no option or option
// argument: the file name starts there. Options take a fixed number of
// arguments, or for -o, -s and -t one to three numbers; the file name is
// always left. An unknown word starting with '-' starts the file name.
size_t firstMapFileToken(const std::vector<char*>& tokens, size_t from)
{
    struct Option {
        const char* name;
        size_t arguments;
        size_t optional;
    };
    static constexpr Option kOptions[] = {
        {"-blendu", 1, 0}, {"-blendv", 1, 0}, {"-boost", 1, 0},  {"-mm", 2, 0},     {"-o", 1, 2},
        {"-s", 1, 2},      {"-t", 1, 2},      {"-texres", 1, 0}, {"-clamp", 1, 0},  {"-bm", 1, 0},
        {"-imfchan", 1, 0}, {"-type", 1, 0},  {"-colorspace", 1, 0}, {"-cc", 1, 0},
    };
    size_t t = from;
    while (t < tokens.size()) {
        const Option* option = nullptr;
        for (const Option& known : kOptions)
            if (std::strcmp(tokens[t], known.name) == 0)
                option = &known;
        if (!option || t + option->arguments + 1 >= tokens.size())
            return t;
        t += 1 + option->arguments;
        for (size_t extra = 0; extra < option->optional && t + 1 < tokens.size() && isMtlNumber(tokens[t]); ++extra)
            ++t;
    }
    return t;
}

bool parseMtlReal(const char* token, float& value)
{
    const char* first = token;
    const char* last = token + std::strlen(token);
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    double real = 0.0;
    const auto result = std::from_chars(first, last, real);
    if (first == last || result.ec != std::errc() || result.ptr != last)
        return false;
    value = float(real);
    return true;
}

} // namespace

std::string oxObjReader::resolveModelFile(const std::string& folder, const std::string& name, bool mayBeAbsolute) const
{
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (slashed.empty() || slashed.find('\0') != std::string::npos) {
        oxLogObject(oxLogType::WARNING, "", oxLog::msInstance, nullptr)
            << "OBJ file names an empty file name or one holding a NUL byte, not opened";
        return std::string();
    }
    // Material libraries are named from the model's folder; textures may also
    // be named by an absolute path, as exporters write them, often one of the
    // machine they were made on.
    const std::string full = mayBeAbsolute  ? oxTextureFileLocator::locate(slashed, folder)
                             : folder.empty() ? slashed
                                              : folder + "/" + slashed;
    // Only regular files (links followed): a named pipe or a device named by
    // a model would stall the load or feed it without end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::status(full, error))) {
        oxLogObject(oxLogType::WARNING, "", oxLog::msInstance, nullptr)
            << "OBJ file names a file that is missing or not a regular file, not opened : " << name;
        return std::string();
    }
    return full;
}

bool oxObjReader::cancelled() const
{
    return mNotifier && mNotifier->shouldCancel();
}

void oxObjReader::importMaterials(const std::string& folder, oxCatalog<oxImage>& images)
{
    // Exporters write the library line again before every object: each
    // library, however often and however it is named, is read once per load.
    // Read again, it would cost its whole parse every time, and give each of
    // its maps a second time over the first.
    std::set<std::string> linesSeen;
    std::set<std::string> namesSeen;
    std::set<std::pair<dev_t, ino_t>> filesRead;
    for (const std::string& named : mLibraries) {
        if (cancelled())
            return;
        if (!linesSeen.insert(named).second)
            continue;
        // One line may list several libraries; a single name holding blanks
        // is read whole when it names a file.
        std::vector<std::string> libraries{named};
        std::error_code ignored;
        if (named.find_first_of(" \t") != std::string::npos &&
            !std::filesystem::is_regular_file(folder.empty() ? named : folder + "/" + named, ignored)) {
            libraries.clear();
            std::string copy = named;
            std::vector<char*> names;
            tokenizeMtl(copy.data(), names);
            libraries.assign(names.begin(), names.end());
        }
        for (const std::string& library : libraries) {
            if (!namesSeen.insert(library).second)
                continue;
            const std::string path = resolveModelFile(folder, library, false);
            if (path.empty()) {
                error(17, -1, folder.empty() ? library : folder + "/" + library);
                continue;
            }
            struct stat status {};
            if (::stat(path.c_str(), &status) == 0 && !filesRead.emplace(status.st_dev, status.st_ino).second)
                continue;
            (void)importMaterial(path);
        }
    }
    buildAllTextures(folder, images);
}

bool oxObjReader::importMaterial(const std::string& path)
{
    oxObjLineSource source;
    if (!source.open(path, oxObjMeshDriver::kReadBufferSize)) {
        error(17, -1, path);
        return false;
    }
    mLineNumber = 0;
    mCurrentMaterial = &mMaterials[std::string()];
    mCurrentMaterialName.clear();
    for (;;) {
        size_t length = 0;
        char* line = nullptr;
        const oxObjLineSource::Result result = source.next(mLine.get(), oxObjMeshDriver::kLineBufferSize, line, length);
        if (result == oxObjLineSource::Result::END || result == oxObjLineSource::Result::FAILED)
            break;
        if (result == oxObjLineSource::Result::TOO_LONG) {
            error(16, mLineNumber);
            break;
        }
        if (mLineNumber == 0 && length >= 3 && std::memcmp(line, "\xEF\xBB\xBF", 3) == 0) {
            line += 3;
            length -= 3;
        }
        handleMtlLine(line, length, mLineNumber);
        ++mLineNumber;
        if ((mLineNumber & 1023) == 0 && cancelled())
            return false;
    }
    return true;
}

oxObjReader::Material* oxObjReader::needMaterial(int code, int64_t line)
{
    if (!mCurrentMaterial) {
        error(code, line);
        return nullptr;
    }
    if (!mCurrentMaterial->state) {
        mCurrentMaterial->state = new oxMaterialState;
        mCurrentMaterial->state->SetName(mCurrentMaterialName);
    }
    return mCurrentMaterial;
}

void oxObjReader::handleMtlLine(char* text, size_t length, int64_t line)
{
    // Names and file names are the rest of the line, blanks included: keep
    // the line before it is cut up.
    const std::string_view trimmed = trimMtl(std::string_view(text, length));
    const std::string whole(trimmed);
    const char* const wholeStart = trimmed.data();
    auto restFrom = [&](size_t token) {
        return std::string(trimMtl(std::string_view(whole).substr(size_t(mTokens[token] - wholeStart))));
    };
    tokenizeMtl(text, mTokens);
    if (mTokens.empty() || mTokens[0][0] == '#')
        return;
    const auto& table = mDriver.getMtlStatements();
    const auto found = table.find(std::string_view(mTokens[0]));
    if (found == table.end()) {
        error(19, line, mTokens[0]);
        return;
    }
    const size_t count = mTokens.size();
    auto colour = [&](int code, void (oxMaterialState::*set)(const Wm4::ColorRGB&), bool specular) {
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        if (count < 4 || !parseMtlReal(mTokens[1], rgb[0]) || !parseMtlReal(mTokens[2], rgb[1]) ||
            !parseMtlReal(mTokens[3], rgb[2])) {
            error(code, line);
            return;
        }
        if (Material* material = needMaterial(code, line)) {
            (material->state.get()->*set)(Wm4::ColorRGB(rgb[0], rgb[1], rgb[2]));
            if (specular)
                material->state->setSpecularLevel(1.0f);
        }
    };
    auto value = [&](int code, void (oxMaterialState::*set)(float)) {
        float v = 0.0f;
        if (count < 2 || !parseMtlReal(mTokens[1], v)) {
            error(code, line);
            return;
        }
        if (Material* material = needMaterial(code, line))
            (material->state.get()->*set)(v);
    };
    auto map = [&](int missingCode, int32_t usage) {
        const size_t file = firstMapFileToken(mTokens, 1);
        if (file >= count) {
            error(missingCode, line);
            return;
        }
        setMtlMap(restFrom(file), usage, missingCode, line);
    };

    switch (found->second) {
    case oxObjMeshDriver::MTL_NEWMTL:
        if (count < 2) {
            error(20, line);
            mCurrentMaterial = nullptr;
        } else {
            mCurrentMaterialName = restFrom(1);
            mCurrentMaterial = &mMaterials[mCurrentMaterialName];
        }
        break;
    case oxObjMeshDriver::MTL_AMBIENT: colour(21, &oxMaterialState::setAmbient, false); break;
    case oxObjMeshDriver::MTL_DIFFUSE: colour(22, &oxMaterialState::setDiffuse, false); break;
    case oxObjMeshDriver::MTL_SPECULAR: colour(23, &oxMaterialState::setSpecular, true); break;
    case oxObjMeshDriver::MTL_EMISSIVE: colour(24, &oxMaterialState::setEmissive, false); break;
    case oxObjMeshDriver::MTL_SPECULAR_LEVEL: value(25, &oxMaterialState::setShininess); break;
    case oxObjMeshDriver::MTL_ALPHA: value(26, &oxMaterialState::setAlpha); break;
    case oxObjMeshDriver::MTL_DIFFUSE_MAP: map(27, oxTexture::DIFFUSE); break;
    case oxObjMeshDriver::MTL_SPECULAR_MAP: map(32, oxTexture::SPECULAR); break;
    case oxObjMeshDriver::MTL_EMISSIVE_MAP: map(34, oxTexture::SELF_ILLUM); break;
    case oxObjMeshDriver::MTL_SPECULAR_LEVEL_MAP: map(33, oxTexture::SPECULAR_LEVEL); break;
    case oxObjMeshDriver::MTL_OPACITY_MAP: map(31, oxTexture::OPACITY); break;
    case oxObjMeshDriver::MTL_BUMP_MAP: map(30, oxTexture::BUMP); break;
    case oxObjMeshDriver::MTL_REFLECTION_MAP:
        if (count < 4) {
            error(29, line);
            break;
        }
        if (std::strcmp(mTokens[1], "-type") != 0)
            error(28, line);
        if (std::strcmp(mTokens[2], "sphere") != 0)
            error(28, line);
        setMtlMap(restFrom(std::min(firstMapFileToken(mTokens, 1), count - 1)), oxTexture::REFLECTION, 29, line);
        break;
    case oxObjMeshDriver::MTL_LIGHT_TYPE:
    case oxObjMeshDriver::MTL_DISCARD: break;
    }
}

void oxObjReader::setMtlMap(const std::string& file, int32_t usage, int, int64_t line)
{
    if (!mCurrentMaterial) {
        error(23, line);
        return;
    }
    std::string slashed = file;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (!mCurrentMaterial->textureFiles.emplace(usage, slashed).second)
        error(18, -1, file);
}

void oxObjReader::buildAllTextures(const std::string& folder, oxCatalog<oxImage>& images)
{
    if (!oxIoManager::msInstance)
        return;
    const oxImageIOManager& loader = oxIoManager::get().getImageIOManager();
    // Both keep what an image came to, null when it could not be had: a
    // file named by thousands of materials is looked for and decoded once,
    // and so is one missing or damaged, which would otherwise cost a search
    // of its folders and a decode for every material naming it.
    struct Found {
        oxPointer<oxImage> image;
        // The driver's reason when the image could not be had, for the message.
        std::string refusal;
    };
    std::map<std::string, Found> imageOfPath;
    std::map<std::string, Found> imageOfName;
    std::set<std::string> usedNames;
    for (auto& [name, material] : mMaterials) {
        if (material.textureFiles.empty())
            continue;
        // A decode cannot be stopped, but the next one need not start.
        if (cancelled())
            return;
        std::vector<oxPointer<oxTexture>> textures;
        for (const auto& [usage, file] : material.textureFiles) {
            auto named = imageOfName.find(file);
            if (named == imageOfName.end()) {
                const std::string path = resolveModelFile(folder, file, true);
                auto known = path.empty() ? imageOfPath.end() : imageOfPath.find(path);
                if (!path.empty() && known == imageOfPath.end()) {
                    const std::string imageName =
                        oxObjMeshDriver::GetUniqueName(oxStringUtils::ExtractFileBaseName(path), usedNames);
                    Found found;
                    if (!loader.loadImage(found.image, path, imageName, oxImageFormatMode(36)) || !found.image) {
                        // A damaged image would otherwise show as a white face without a word.
                        oxLogObject(oxLogType::WARNING, "", oxLog::msInstance, nullptr)
                            << "OBJ texture image could not be loaded : " << path;
                        found.image = nullptr;
                        found.refusal = oxImageIOManager::lastRefusal();
                    } else {
                        images.Insert(found.image.get());
                    }
                    known = imageOfPath.emplace(path, std::move(found)).first;
                }
                named = imageOfName.emplace(file, known == imageOfPath.end() ? Found() : known->second).first;
            }
            oxImage* image = named->second.image.get();
            if (!image) {
                const std::string& reason = named->second.refusal;
                error(kImageNotLoaded, -1, reason.empty() ? file : file + " (" + reason + ")");
                continue;
            }
            oxPointer<oxTexture> texture = new oxTexture(image->GetName().c_str(), image, oxTexture::CT_NONE, true);
            texture->setBaseTexType(usage);
            texture->SetChannel(1);
            textures.push_back(texture);
        }
        material.textureFiles.clear();
        if (!textures.empty()) {
            material.textures = new oxTextureState;
            material.textures->SetName(name);
            for (const auto& texture : textures)
                material.textures->addTexture(texture.get());
        }
    }
}

} // namespace ox::detail
