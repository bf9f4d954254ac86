#include "scenegraph/io/detail/oxObjReader.h"

#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <set>

namespace ox::detail {

namespace {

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
    // be named by an absolute path, as exporters write them.
    const std::string full =
        folder.empty() ? slashed
        : mayBeAbsolute ? oxObjMeshDriver::GetCanonicalName(slashed, folder)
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

void oxObjReader::importMaterials(const std::string& folder, oxCatalog<oxImage>& images)
{
    for (const std::string& library : mLibraries) {
        const std::string path = resolveModelFile(folder, library, false);
        if (path.empty()) {
            error(17, -1, folder.empty() ? library : folder + "/" + library);
            continue;
        }
        (void)importMaterial(path);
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
        handleMtlLine(line, mLineNumber);
        ++mLineNumber;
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

void oxObjReader::handleMtlLine(char* text, int64_t line)
{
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
        if (count < 2) {
            error(missingCode, line);
            return;
        }
        setMtlMap(mTokens[1], usage, missingCode, line);
    };

    switch (found->second) {
    case oxObjMeshDriver::MTL_NEWMTL:
        if (count < 2) {
            error(20, line);
            mCurrentMaterial = nullptr;
        } else {
            mCurrentMaterialName = mTokens[1];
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
        setMtlMap(mTokens[3], oxTexture::REFLECTION, 29, line);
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
    std::map<std::string, oxPointer<oxImage>> imageOfPath;
    std::set<std::string> usedNames;
    for (auto& [name, material] : mMaterials) {
        if (material.textureFiles.empty())
            continue;
        std::vector<oxPointer<oxTexture>> textures;
        for (const auto& [usage, file] : material.textureFiles) {
            const std::string path = resolveModelFile(folder, file, true);
            if (path.empty())
                continue;
            auto known = imageOfPath.find(path);
            if (known == imageOfPath.end()) {
                const std::string imageName =
                    oxObjMeshDriver::GetUniqueName(oxStringUtils::ExtractFileBaseName(path), usedNames);
                oxPointer<oxImage> image;
                if (!loader.loadImage(image, path, imageName, oxImageFormatMode(36)) || !image)
                    continue;
                images.Insert(image.get());
                known = imageOfPath.emplace(path, image).first;
            }
            oxImage* image = known->second.get();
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
