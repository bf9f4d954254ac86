#pragma once

#include "scenegraph/io/oxMaterialInfo.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ox::impl {

// The element events of one material description, turned into materials of
// the target info. Elements outside their nesting (a pass outside a
// technique, a shader element outside a pass) are ignored.
class oxMaterialXmlReaderHandler {
public:
    explicit oxMaterialXmlReaderHandler(oxMaterialInfo* target);
    ~oxMaterialXmlReaderHandler();

    // False stops the parse; errorString then tells why.
    bool startElement(const std::string& name, const std::map<std::string, std::string>& attributes);
    bool endElement(const std::string& name);
    const std::string& errorString() const { return mError; }

private:
    enum Kind {
        kRoot,
        kMaterial,
        kTechnique,
        kPass,
        kVertexShader,
        kHullShader,
        kDomainShader,
        kGeometryShader,
        kPixelShader,
        kTextureUnit,
        kFormat,
        kTypeShader,
        kAttributes,
        kVariable,
        kVersion,
        kDefine,
        kTransformFeedbackVarying
    };

    oxMaterialInfo* mTarget;
    // Kinds as plain ints: a map instantiated over a type of this namespace
    // would leave the library among the standard templates' exports.
    std::map<std::string, int> mKinds;
    std::string mError;
    std::unique_ptr<oxMaterialInfo::Material> mMaterial;
    std::unique_ptr<oxMaterialInfo::Technique> mTechnique;
    std::unique_ptr<oxMaterialInfo::Pass> mPass;
    bool mRootSeen = false;
};

} // namespace ox::impl
