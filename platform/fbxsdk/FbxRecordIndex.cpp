/*
 * Turns a parsed record tree into lookup tables, most of them keyed by object id. The build takes
 * axes and unit from the global settings, then the objects, then the UV names and material slots
 * of the geometries, and last the connections. The order matters: a connection holds only ids, and
 * what they stand for is found in the tables the objects filled. Material records and metadata
 * properties are kept as pointers into the FbxRecordFile, so that file must outlive the index and
 * stay unchanged.
 */
#include "platform/fbxsdk/FbxRecordIndex.h"

#include <algorithm>

namespace ox::fbx {

// A P record has its name first and its value from index 4 on, so more than four values are
// required and callers may read values[4] without a check of their own. A null properties70 gives
// null, so the result of a failed child lookup can be passed straight in.
const FbxRecord* findP(const FbxRecord* properties70, const std::string& name)
{
    if (!properties70)
        return nullptr;
    for (const FbxRecord& p : properties70->children)
        if (p.name == "P" && p.values.size() > 4 && p.values[0].isString() && p.values[0].bytes == name)
            return &p;
    return nullptr;
}

void FbxRecordIndex::build(const FbxRecordFile& file)
{
    if (const FbxRecord* settings = file.find("GlobalSettings")) {
        const FbxRecord* p70 = settings->child("Properties70");
        // An absent entry leaves the default in place; hasAxes turns true as soon as one of the
        // six is present.
        auto integer = [&](const char* name, int& out) {
            if (const FbxRecord* p = findP(p70, name)) {
                out = int(p->values[4].asInteger());
                hasAxes = true;
            }
        };
        integer("UpAxis", upAxis);
        integer("UpAxisSign", upSign);
        integer("FrontAxis", frontAxis);
        integer("FrontAxisSign", frontSign);
        integer("CoordAxis", coordAxis);
        integer("CoordAxisSign", coordSign);
        if (const FbxRecord* p = findP(p70, "UnitScaleFactor"))
            unitScale = p->values[4].asReal();
    }

    std::map<int64_t, std::string> modelOfId;
    std::map<int64_t, const FbxRecord*> geometries;
    if (const FbxRecord* objects = file.find("Objects")) {
        for (const FbxRecord& object : objects->children) {
            if (object.values.size() < 2 || !object.values[1].isString())
                continue;
            const int64_t id = object.values[0].asInteger();
            const std::string name = objectNameOf(object.values[1]);
            const FbxRecord* p70 = object.child("Properties70");
            if (object.name == "Model") {
                Model& own = modelsById[id];
                own.id = id;
                own.type = object.values.size() > 2 ? object.values[2].bytes : std::string();
                if (const FbxRecord* p = findP(p70, "Show"))
                    own.show = p->values[4].asInteger() != 0;
                if (const FbxRecord* p = findP(p70, "Visibility"))
                    own.visibility = p->values[4].asReal();
                // The same object also goes into the entry shared by all models of its name. The
                // last one sets id and type, while show and visibility change only when that model
                // has them. The tests below ask for presence, not value, so a stored false still
                // replaces an earlier true.
                Model& model = models[name];
                model.id = id;
                model.type = own.type;
                if (own.show)
                    model.show = own.show;
                if (own.visibility)
                    model.visibility = own.visibility;
                modelOfId[id] = name;
                modelNames[id] = name;
            } else if (object.name == "Material") {
                materialNames[id] = name;
                materialRecords[id] = &object;
            } else if (object.name == "Geometry") {
                geometries[id] = &object;
            } else if (object.name == "Texture") {
                Texture& texture = textures[id];
                if (const FbxRecord* p = findP(p70, "UVSet"))
                    texture.uvSet = p->values[4].bytes;
                if (const FbxRecord* p = findP(p70, "WrapModeU"))
                    texture.wrapU = int(p->values[4].asInteger());
                if (const FbxRecord* p = findP(p70, "WrapModeV"))
                    texture.wrapV = int(p->values[4].asInteger());
                if (const FbxRecord* p = findP(p70, "Translation"); p && p->values.size() > 5)
                    texture.translation = std::make_pair(p->values[4].asReal(), p->values[5].asReal());
                // FileName is tried first; RelativeFilename counts only while the name is still
                // empty.
                for (const char* key : {"FileName", "RelativeFilename"})
                    if (const FbxRecord* f = object.child(key); f && !f->values.empty() && texture.fileName.empty())
                        texture.fileName = f->values[0].bytes;
            } else if (object.name == "ObjectMetaData") {
                metadata[id] = MetaData{name, p70};
            }
        }
    }

    for (const auto& [id, geometry] : geometries) {
        for (const FbxRecord& element : geometry->children)
            if (element.name == "LayerElementUV") {
                const FbxRecord* name = element.child("Name");
                // A nameless UV layer still adds an empty string, so positions match the layer
                // elements.
                geometryUVNames[id].push_back(name && !name->values.empty() ? name->values[0].bytes : std::string());
            }
        std::vector<int>& slots = geometrySlots[id];
        const FbxRecord* layer = geometry->child("LayerElementMaterial");
        const FbxRecord* indices = layer ? layer->child("Materials") : nullptr;
        std::vector<double> values;
        // Without a material layer every polygon uses the first material.
        if (!indices || indices->values.empty() || !decodeArray(indices->values[0], values))
            values.assign(1, 0.0);
        // With AllSame the first value applies to every polygon, so any further ones must not add
        // slots.
        const FbxRecord* mapping = layer ? layer->child("MappingInformationType") : nullptr;
        if (mapping && !mapping->values.empty() && mapping->values[0].bytes == "AllSame" && values.size() > 1)
            values.resize(1);
        // Keeps each slot once, in order of first use: values 2, 2, 0, 2 give the slots 2, 0.
        for (double value : values)
            if (std::find(slots.begin(), slots.end(), int(value)) == slots.end())
                slots.push_back(int(value));
    }

    if (const FbxRecord* connections = file.find("Connections")) {
        for (const FbxRecord& c : connections->children) {
            if (c.name != "C" || c.values.size() < 3)
                continue;
            const std::string kind = c.values[0].bytes;
            const int64_t source = c.values[1].asInteger(), destination = c.values[2].asInteger();
            // Recorded before any test of kind, unlike childModels below, which takes OO links
            // only.
            if (modelOfId.count(source) && (destination == 0 || modelOfId.count(destination)))
                modelLinks[destination].push_back(source);
            if (kind == "OP" && c.values.size() > 3 && textures.count(source) && materialNames.count(destination)) {
                materialTextures[destination].push_back(source);
                continue;
            }
            if (kind != "OO")
                continue;
            if (metadata.count(source) && destination == 0) {
                rootMetadata.push_back(source);
                continue;
            }
            if (modelOfId.count(source) && (destination == 0 || modelOfId.count(destination)))
                childModels[destination].push_back(source);
            const auto model = modelOfId.find(destination);
            if (model == modelOfId.end())
                continue;
            // Both views get the link: m is shared by name and gathers the materials of all its
            // namesakes, while own belongs to this id alone. The shared geometry is the one
            // connected last.
            Model& m = models[model->second];
            Model& own = modelsById[destination];
            if (materialNames.count(source)) {
                m.materials.push_back(source);
                own.materials.push_back(source);
            } else if (geometries.count(source)) {
                m.geometry = own.geometry = source;
            } else if (metadata.count(source)) {
                m.metadata.push_back(source);
                own.metadata.push_back(source);
            }
        }
    }
}

} // namespace ox::fbx
