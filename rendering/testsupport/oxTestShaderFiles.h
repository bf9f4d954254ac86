#pragma once

#include "scenegraph/io/oxMaterialInfo.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox::test {

// Shader sources served from memory through the I/O manager's text files, by
// exact path, as the renderer reads them ("base path" + name), and material
// descriptions (names ending in ".xml") through its material drivers. Makes
// the I/O manager for its lifetime when there is none.
class oxTestShaderFiles {
public:
    oxTestShaderFiles();
    ~oxTestShaderFiles();
    oxTestShaderFiles(const oxTestShaderFiles&) = delete;
    oxTestShaderFiles& operator=(const oxTestShaderFiles&) = delete;

    void set(const std::string& path, const std::string& text) { mFiles[path] = text; }
    void remove(const std::string& path) { mFiles.erase(path); }
    // How often a path was read.
    int reads(const std::string& path) const;
    // The materials a description of that name holds.
    void setMaterials(const std::string& xmlName, const std::vector<oxMaterialInfo::Material>& materials)
    {
        mMaterials[xmlName] = materials;
    }
    // A material of one GLSL pass under the technique the shader manager reads.
    static oxMaterialInfo::Material glslMaterial(const std::string& name, const std::string& vertex,
                                                 const std::string& fragment,
                                                 const std::list<std::string>& defines = {});

private:
    class Driver;
    class MaterialDriver;
    std::map<std::string, std::vector<oxMaterialInfo::Material>> mMaterials;
    std::unique_ptr<MaterialDriver> mMaterialDriver;
    std::map<std::string, std::string> mFiles;
    std::unique_ptr<Driver> mDriver;
    bool mOwnsIoManager = false;
};

} // namespace ox::test
