/*
 * Builds material records from the start and end tags of an XML document and hands each finished
 * material to the target. Start tags create the material, technique or pass being filled and read
 * their attributes at once; end tags move a pass into its technique, a technique into its material
 * and the material into the target. The calls must therefore come in document order. A wrong root
 * element or version is refused with false and an error text.
 */
#include "drivers/txtdrivers/detail/oxMaterialXmlReaderHandler.h"

namespace ox::impl {

namespace {

// Absent and empty attributes look alike to the caller, since both give an empty string.
std::string attribute(const std::map<std::string, std::string>& attributes, const char* name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? std::string() : it->second;
}

} // namespace

// The target is kept as a plain pointer and used when a material ends, so it must stay valid until
// parsing is done.
oxMaterialXmlReaderHandler::oxMaterialXmlReaderHandler(oxMaterialInfo* target)
    : mTarget(target),
      mKinds{{"KorvaneMaterials", kRoot},
             {"material", kMaterial},
             {"technique", kTechnique},
             {"pass", kPass},
             {"vertexShader", kVertexShader},
             {"hullShader", kHullShader},
             {"domainShader", kDomainShader},
             {"geometryShader", kGeometryShader},
             {"pixelShader", kPixelShader},
             {"texture_unit", kTextureUnit},
             {"format", kFormat},
             {"typeShader", kTypeShader},
             {"attributes", kAttributes},
             {"variable", kVariable},
             {"version", kVersion},
             {"define", kDefine},
             {"transformFeedbackVarying", kTransformFeedbackVarying}}
{
}

oxMaterialXmlReaderHandler::~oxMaterialXmlReaderHandler() = default;

bool oxMaterialXmlReaderHandler::startElement(const std::string& name,
                                              const std::map<std::string, std::string>& attributes)
{
    // This comes before the lookup, so the first element must be the root even when its name is
    // otherwise unknown.
    if (!mRootSeen && name != "KorvaneMaterials") {
        mError = "The file is not an KorvaneMaterials XML file.";
        return false;
    }
    // Unknown elements are skipped without an error, but known elements nested in them are still
    // handled.
    auto it = mKinds.find(name);
    if (it == mKinds.end())
        return true;
    // Null while no pass is open, in which case shader, format, variable and define elements are
    // ignored.
    oxMaterialInfo::Pass* pass = mPass.get();
    switch (Kind(it->second)) {
    case kRoot: {
        // A root without a version is accepted. A given one must match as text, so "1" is refused
        // although "1.0" is not.
        const std::string version = attribute(attributes, "version");
        if (!version.empty() && version != "1.0") {
            mError = "The file is not an KorvaneMaterials XML version 1.0 file.";
            return false;
        }
        mRootSeen = true;
        break;
    }
    case kMaterial:
        mMaterial = std::make_unique<oxMaterialInfo::Material>();
        mMaterial->name = attribute(attributes, "name");
        break;
    case kTechnique:
        mTechnique = std::make_unique<oxMaterialInfo::Technique>();
        mTechnique->name = attribute(attributes, "name");
        break;
    case kPass:
        mPass = std::make_unique<oxMaterialInfo::Pass>();
        break;
    case kVertexShader:
        if (pass)
            pass->vertexShader = attribute(attributes, "name");
        break;
    case kHullShader:
        if (pass)
            pass->hullShader = attribute(attributes, "name");
        break;
    case kDomainShader:
        if (pass)
            pass->domainShader = attribute(attributes, "name");
        break;
    case kGeometryShader:
        if (pass) {
            pass->geometryShader = attribute(attributes, "name");
            pass->geometryInput = attribute(attributes, "input");
            pass->geometryOutput = attribute(attributes, "output");
            // The vertex limit is stored as text, exactly as read; no number is checked here.
            pass->maxVerticesOut = attribute(attributes, "maxVerticesOut");
        }
        break;
    case kPixelShader:
        if (pass)
            pass->pixelShader = attribute(attributes, "name");
        break;
    case kFormat:
        if (pass)
            pass->formats.push_back(attribute(attributes, "name"));
        break;
    case kTypeShader:
        if (pass)
            pass->typeShader = attribute(attributes, "name");
        break;
    case kVariable:
        // The first value is 0 for the type vec4 and 1 for any other, including a missing type.
        if (pass)
            pass->variables.emplace_back(attribute(attributes, "type") == "vec4" ? 0 : 1, attribute(attributes, "name"));
        break;
    case kDefine:
        if (pass)
            pass->defines.push_back(attribute(attributes, "name"));
        break;
    case kTransformFeedbackVarying:
        if (pass)
            pass->transformFeedbackVaryings.push_back(attribute(attributes, "name"));
        break;
    // These names are known, but nothing is stored for them.
    case kTextureUnit:
    case kAttributes:
    case kVersion:
        break;
    }
    return true;
}

bool oxMaterialXmlReaderHandler::endElement(const std::string& name)
{
    auto it = mKinds.find(name);
    if (it == mKinds.end())
        return true;
    switch (Kind(it->second)) {
    case kMaterial:
        if (mMaterial) {
            mTarget->putNewMaterial(std::move(*mMaterial));
            // The reset drops the emptied material, so a further end tag without a start adds
            // nothing.
            mMaterial.reset();
        }
        break;
    case kTechnique:
        if (mTechnique && mMaterial) {
            // The name is copied first because the technique is moved in the same call, and the
            // key must not depend on a moved object.
            const std::string techniqueName = mTechnique->name;
            // A second technique of the same name leaves the first in place.
            mMaterial->techniques.emplace(techniqueName, std::move(*mTechnique));
        }
        mTechnique.reset();
        break;
    case kPass:
        if (mPass && mTechnique)
            mTechnique->passes.push_back(std::move(*mPass));
        // The reset stands outside the condition, so a pass that ends outside a technique is
        // dropped and cannot receive later elements.
        mPass.reset();
        break;
    default:
        break;
    }
    return true;
}

} // namespace ox::impl
