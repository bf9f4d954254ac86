/*
 * Writes two kinds of Shape node into a VRML file: one that DEFs an appearance, and one that DEFs
 * the geometry of a mesh. An appearance entry carries a small sample geometry, and a mesh entry
 * USEs an appearance whose DEF has to stand earlier in the output. Tables in the save context
 * remember which images and which buffer pairs were written, so a shared one goes out once. Text
 * leaves through write(), and the first failure ends the method with false, with the output
 * written only in part.
 */
#include "drivers/vrml/detail/VrmlSaveContext.h"

#include "drivers/vrml/oxVrmlMeshDriver.h"

#include "scenegraph/buffers/oxAttributes.h"
#include "scenegraph/buffers/oxIndexBuffer.h"
#include "scenegraph/buffers/oxVertexBuffer.h"
#include "scenegraph/geometry/oxTriMesh.h"
#include "scenegraph/images/oxImage.h"
#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/states/oxMaterialState.h"
#include "scenegraph/states/oxTextureState.h"
#include "scenegraph/textures/oxDataLoader.h"
#include "scenegraph/textures/oxTexture.h"
#include "system/oxDirUtils.h"
#include "system/oxStringUtils.h"

#include <algorithm>

namespace ox::vrml {

namespace {

// The texture that stands for the appearance: the first diffuse plain
// texture (with an image when the image matters).
const oxTexture* firstDiffuse(const oxTextureState* textures, bool withImage)
{
    // A null texture state fails the loop condition at once, so it gives the same null as a state
    // with no match.
    for (unsigned i = 0; textures && i < textures->getNbTexture(); ++i) {
        const oxTexture* texture = textures->getTexture(i);
        if (texture && texture->getBaseTexType() == oxTexture::DIFFUSE &&
            texture->getCompoundType() == oxTexture::CT_NONE && (!withImage || texture->GetImage()))
            return texture;
    }
    return nullptr;
}

} // namespace

std::string VrmlSaveContext::textureNameFor(const oxImage& image, const std::string& texturePrefix)
{
    // One path component that is also a VRML identifier: no folder, no
    // quote, nothing that leads out of the folder.
    std::string base = image.GetName();
    oxVrmlMeshDriver::BuildCorrectId(base);
    std::replace(base.begin(), base.end(), '/', '_');
    for (;;) {
        // The counter runs on across images and base names: "wood_0" may be followed by "brick_1".
        // A number is used up even when its file exists and the name is dropped, so the loop moves
        // on at each try.
        std::string name = base + "_" + std::to_string(mTextureCounter++);
        // A file already there is never overwritten: the next number is tried.
        if (!oxDirUtils::FileExistsUtf8(texturePrefix + name + ".png"))
            return name;
    }
}

bool VrmlSaveContext::writeMaterialEntry(const oxMaterialState& material, const oxTextureState* textures,
                                         const std::string& appearanceName, const std::string& sampleName,
                                         bool defineSample, const float* samplePoint,
                                         const std::string& texturePrefix)
{
    auto color = [this](float r, float g, float b) { return number(r) + " " + number(g) + " " + number(b); };
    const Wm4::ColorRGB& diffuse = material.getDiffuse();
    const Wm4::ColorRGB& specular = material.getSpecular();
    const Wm4::ColorRGB& emissive = material.getEmissive();
    const float level = material.getSpecularLevel();
    // The scene's shininess is divided by 100 and held to VRML's 0 to 1: 25 gives 0.25, and 150
    // gives 1.
    const float shininess = std::clamp(material.getShininess() / 100.0f, 0.0f, 1.0f);
    std::string text = "\t\tShape {\n\t\t\tappearance DEF " + appearanceName + " Appearance{\n";
    text += "\t\t\t\tmaterial Material {\n";
    text += "\t\t\t\t\tdiffuseColor " + color(diffuse[0], diffuse[1], diffuse[2]) + "\n";
    // Material has no field for a specular level, so the level is multiplied into the colour: 0.8
    // at level 0.5 is written as 0.4.
    text += "\t\t\t\t\tspecularColor " + color(specular[0] * level, specular[1] * level, specular[2] * level) + "\n";
    text += "\t\t\t\t\temissiveColor " + color(emissive[0], emissive[1], emissive[2]) + "\n";
    text += "\t\t\t\t\tshininess " + number(shininess) + "\n";
    // VRML stores the opposite of alpha: an alpha of 0.75 becomes a transparency of 0.25.
    text += "\t\t\t\t\ttransparency " + number(1.0f - material.getAlpha()) + "\n";
    text += "\t\t\t\t}\n";
    if (!write(text))
        return false;

    const oxTexture* texture = writeTextures ? firstDiffuse(textures, true) : nullptr;
    if (texture) {
        const oxImage* image = texture->GetImage();
        auto known = mImages.find(image);
        // The image pointer is the key, so two textures that share one image share one PNG. The
        // first use saves the file and DEFs the texture node; later uses write only USE with the
        // stored name.
        if (known == mImages.end()) {
            const std::string name = textureNameFor(*image, texturePrefix);
            mImages.emplace(image, name);
            const std::string path = oxStringUtils::convertCharset(texturePrefix + name + ".png",
                                                                   oxStringUtils::CHARSET_UTF8,
                                                                   oxStringUtils::CHARSET_SYSTEM);
            // The file is saved before the node that names it is written. The path has the folder
            // prefix, while the url below is the bare file name and so resolves beside the VRML
            // file.
            if (!oxIoManager::msInstance || !oxIoManager::get().getImageIOManager().saveImage(*image, path))
                return false;
            if (!write("\t\t\t\ttexture DEF " + name + " ImageTexture  {\n\t\t\t\t\turl \"" + name +
                       ".png\"\n\t\t\t\t}\n"))
                return false;
        } else if (!write("\t\t\t\ttexture USE " + known->second + "\n")) {
            return false;
        }
    }
    if (!write("\t\t\t}\n"))
        return false;
    // A USE is valid only after its DEF, so the first entry written with a given sampleName has to
    // pass defineSample as true. samplePoint is read only in that case.
    if (defineSample) {
        // The sample is one triangle whose three corners are the same point, which gives the Shape
        // a geometry without a visible surface.
        return write("\t\t\tgeometry DEF " + sampleName + " IndexedFaceSet {\n\t\t\t\tcoord Coordinate {\n" +
                     "\t\t\t\t\tpoint[\n\t\t\t\t\t\t" + color(samplePoint[0], samplePoint[1], samplePoint[2]) +
                     "\n\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t\tcoordIndex [\n\t\t\t\t\t0 0 0 -1\n\t\t\t\t]\n\t\t\t}\n\t\t}\n");
    }
    return write("\t\t\tgeometry USE " + sampleName + "\n\t\t}\n");
}

bool VrmlSaveContext::writeMeshEntry(const oxTriMesh& mesh, const std::string& defaultAppearanceName)
{
    auto* vertices = const_cast<oxVertexBuffer*>(mesh.getVertexBuffer());
    auto* indices = const_cast<oxIndexBuffer*>(mesh.getIndexBuffer());
    // Meshes with the same vertex and index buffers share one entry, and the later ones return
    // true without writing. The name is read here and not made, so the entry needs its name before
    // this call.
    GeometryEntry& entry = mGeometries[GeometryKey(vertices, indices)];
    if (entry.written)
        return true;
    entry.written = 1;
    // Both loaders live until the method returns and so span every read of the buffers below.
    const oxDataLoader vertexData(vertices);
    const oxDataLoader indexData(indices);

    if (!write("\t\tShape {\n\t\t\tappearance USE " + defaultAppearanceName + "\n\t\t\tgeometry DEF " + entry.name +
               " IndexedFaceSet {\n\t\t\t\tcoord Coordinate {\n\t\t\t\t\tpoint [\n"))
        return false;
    // Without vertex data the count is 0: the point list is still written, but empty, and the null
    // data pointer is never read.
    const int count = vertices && vertices->getDataByte() ? vertices->GetVertexQuantity() : 0;
    const oxAttributes* layout = vertices ? &vertices->GetAttributes() : nullptr;
    const char* data = count > 0 ? vertices->getDataByte() : nullptr;
    const int stride = layout ? layout->GetChannelQuantityByte() : 0;
    // Writes one float tuple per vertex from interleaved data: vertex v starts at v * stride, and
    // offset picks the attribute in it. With a stride of 32 and an offset of 12, the tuple of
    // vertex 2 is at byte 76. A comma follows each tuple but the last.
    auto writeTuples = [&](int offset, int components) {
        for (int v = 0; v < count; ++v) {
            const auto* tuple = reinterpret_cast<const float*>(data + ptrdiff_t(v) * stride + offset);
            std::string line = "\t\t\t\t\t\t" + number(tuple[0]);
            for (int k = 1; k < components; ++k)
                line += " " + number(tuple[k]);
            line += v + 1 < count ? ",\n" : "\n";
            if (!write(line))
                return false;
        }
        return true;
    };
    if (layout && !writeTuples(layout->GetPositionOffsetByte(), 3))
        return false;
    if (!write("\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t\tcoordIndex [\n"))
        return false;
    // 16-bit buffers are widened here: the entries are read at their own width.
    const int indexCount = indices && indices->rawData() ? indices->GetIndexQuantity() / 3 * 3 : 0;
    const bool wide = indices && indices->GetIndexType() == oxIndexBuffer::IBT_32;
    auto indexAt = [&](int i) { return wide ? int64_t(indices->getData()[i]) : int64_t(indices->GetShortData()[i]); };
    for (int t = 0; t < indexCount; t += 3) {
        const std::string line = "\t\t\t\t\t" + std::to_string(indexAt(t)) + " " + std::to_string(indexAt(t + 1)) +
                                 " " + std::to_string(indexAt(t + 2)) + (t + 3 < indexCount ? " -1,\n" : " -1\n");
        if (!write(line))
            return false;
    }
    if (!write("\t\t\t\t]\n"))
        return false;
    // Normals and texture coordinates are written one per vertex in the order of the points, which
    // is why coordIndex can serve for them too.
    if (layout && layout->HasNormal()) {
        if (!write("\t\t\t\tnormal Normal{\n\t\t\t\t\tvector [\n") || !writeTuples(layout->GetNormalOffsetByte(), 3) ||
            !write("\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t\t# use coordIndex for normal indices\n"))
            return false;
    }
    // Only the channel number is needed here, so a texture without an image counts as well.
    const oxTexture* texture = firstDiffuse(mesh.getTextureState(), false);
    // Texture channels count from 1 and layout channels from 0. Without a diffuse texture the
    // result is -1, and no texture coordinates are written.
    const int channel = texture ? texture->GetChannel() - 1 : -1;
    if (layout && channel >= 0 && layout->HasTCoord(channel) && layout->GetTCoordChannels(channel) == 2) {
        if (!write("\t\t\t\ttexCoord TextureCoordinate{\n\t\t\t\t\tpoint [\n") ||
            !writeTuples(layout->GetTCoordOffsetByte(channel), 2) ||
            !write("\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t\t# use coordIndex for texture coord indices\n"))
            return false;
    }
    return write("\t\t\t}\n\t\t}\n");
}

} // namespace ox::vrml
