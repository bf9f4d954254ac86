/*
 * Turns GLSL texts into a linked GL program and hands values to its uniforms and samplers. Loading
 * from files, updating from given texts and recompiling the kept texts all end in
 * loadFromSourceCode, which builds a new program beside the current one and swaps it in only on
 * success. The uniform locations gathered there serve the setters that take a name. Those setters
 * write to the program bound in GL, so activate() has to come before them.
 */
#include "rendering/shading/oxShader.h"

#include "rendering/device/detail/oxGLEntryPoints.h"
#include "rendering/targets/TextureManager.h"

#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxTextFileManager.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <GL/glew.h>

#include <GL/glx.h>

#include <iostream>
#include <vector>

namespace ox {

namespace {

// Indexed by AttribName, so the order must follow that enumeration. A shader's vertex inputs have
// to use these exact names for their locations to be found after linking.
const char* const kAttribNames[oxShader::ATTRIB_NAME_QUANTITY] = {
    "vertexPosition",    "vertexBlendWeight", "vertexNormal",      "vertexColor0",      "vertexColor1",
    "vertexFog",         "vertexPSize",       "vertexBlendIndices", "vertexTCoord0",    "vertexTCoord1",
    "vertexTCoord2",     "vertexTCoord3",     "vertexTCoord4",     "vertexTCoord5",     "vertexTCoord6",
    "vertexTCoord7",     "vertexTCoord8",     "vertexTCoord9",     "vertexTCoord10",    "vertexTangent",
    "vertexBitangent",   "vertexUserByte0",   "vertexUserByte1",   "vertexUserByte2",   "vertexUserByte3",
    "vertexUserUByte0",  "vertexUserUByte1",  "vertexUserUByte2",  "vertexUserUByte3",  "vertexUserShort0",
    "vertexUserShort1",  "vertexUserShort2",  "vertexUserShort3",  "vertexUserUShort0", "vertexUserUShort1",
    "vertexUserUShort2", "vertexUserUShort3", "vertexUserInt0",    "vertexUserInt1",    "vertexUserInt2",
    "vertexUserInt3",    "vertexUserUInt0",   "vertexUserUInt1",   "vertexUserUInt2",   "vertexUserUInt3",
};

const std::string kLogRule(43, '#');

// Appends a driver log to the report, one entry per line, each marked with "#" and a tab.
void appendLogText(std::string log, std::list<std::string>& lines)
{
    // The pair goes first: replacing lone "\r" before it would turn each "\r\n" into two line
    // breaks.
    oxStringUtils::replace(log, "\r\n", "\n");
    oxStringUtils::replace(log, "\r", "\n");
    for (const std::string& piece : oxStringUtils::Split(log, '\n'))
        lines.push_back("#\t" + piece);
}

// Text that is not recognised, empty text included, falls back to triangles for the input and to a
// triangle strip for the output.
GLenum primitiveOf(const std::string& text, bool input)
{
    if (text == "points")
        return GL_POINTS;
    if (input)
        return text == "lines" ? GL_LINES : GL_TRIANGLES;
    return text == "lineStrip" ? GL_LINE_STRIP : GL_TRIANGLE_STRIP;
}

// One glGetError call returns and clears a single error flag, and several can be pending, hence
// the loop.
void drainGLErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

using ProgramParameteri = void (*)(GLuint, GLenum, GLint);
using GetProgramiv = void (*)(GLuint, GLenum, GLint*);

void* glEntryPoint(const std::string& name)
{
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name.c_str())));
}

} // namespace

// A value outside the enumeration gives an empty string rather than null or a read past the table.
const char* oxShader::GetAttribName(AttribName attribute)
{
    return attribute >= 0 && attribute < ATTRIB_NAME_QUANTITY ? kAttribNames[attribute] : "";
}

// The stage names are labels for the logs until files or setNames() supply others. With the object
// ids at kNone, deleteContext() has nothing to delete for a shader that was not built.
oxShader::oxShader(const std::string& shaderName) : mShaderName(shaderName)
{
    mStageNames[kVertex] = "autogenVertexShader";
    mStageNames[kFragment] = "autogenFragmentShader";
    mObjectIds.fill(kNone);
}

// Deletes GL objects if a program was built, so the GL context that owns them must be current at
// that moment.
oxShader::~oxShader()
{
    deleteContext();
}

// Clears the geometry name too, so logs stop listing that stage; the hull and domain names stay.
void oxShader::setNames(const std::string& vertexName, const std::string& fragmentName)
{
    mStageNames[kVertex] = vertexName;
    mStageNames[kFragment] = fragmentName;
    mStageNames[kGeometry].clear();
}

void oxShader::setAdditionalInfo(const std::string& text)
{
    mAdditionalInfo = text;
    if (text.empty())
        return;
    // The text is made to end in a line break so that what follows it starts on a line of its own:
    // "#define A 1" gains "\n", while text ending in "\n" or "\n\r" is kept as it is.
    const bool endsInBreak = text.back() == '\n' || (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\r") == 0);
    if (!endsInBreak)
        mAdditionalInfo += "\n";
}

// The form without tessellation: empty hull and domain paths mark those two stages as absent.
bool oxShader::loadFromFiles(const std::string& vertexPath, const std::string& geometryPath,
                             const std::string& fragmentPath, const std::string& prefix, oxShaderMgr* manager,
                             bool checkCompile, bool checkLink, bool checkValidate, const std::string& basePath,
                             const oxMaterialInfo::Pass* pass)
{
    return loadFromFiles(vertexPath, std::string(), std::string(), geometryPath, fragmentPath, prefix, manager,
                         checkCompile, checkLink, checkValidate, basePath, pass);
}

bool oxShader::loadFromFiles(const std::string& vertexPath, const std::string& hullPath,
                             const std::string& domainPath, const std::string& geometryPath,
                             const std::string& fragmentPath, const std::string& prefix, oxShaderMgr* manager,
                             bool checkCompile, bool checkLink, bool checkValidate, const std::string& basePath,
                             const oxMaterialInfo::Pass* pass)
{
    // The pass is remembered by pointer, so it must outlive its use here. A null argument keeps
    // the one from an earlier load, and without either the load fails before a file is read.
    if (pass)
        mMaterialPass = pass;
    if (!mMaterialPass)
        return false;
    const std::string* paths[kStageQuantity] = {&vertexPath, &hullPath, &domainPath, &geometryPath, &fragmentPath};
    std::array<std::string, kStageQuantity> texts;
    for (int stage = 0; stage < kStageQuantity; ++stage) {
        mStageNames[stage] = *paths[stage];
        // An empty path means the stage is not used; its text stays empty, which later keeps the
        // optional stages from being compiled.
        if (paths[stage]->empty())
            continue;
        const bool read = oxIoManager::msInstance &&
                          oxIoManager::get().getTextFileManager().readTextFile(texts[stage], *paths[stage]);
        // One unreadable file ends the load. The stage names have already changed by then, but the
        // kept sources and the current program have not.
        if (!read) {
            oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr)
                << "Fail to load shader source file " << *paths[stage];
            return false;
        }
    }
    for (int stage = 0; stage < kStageQuantity; ++stage)
        preprocess(texts[stage], &mMaterialPass->defines, basePath, nullptr, *paths[stage]);
    // Kept after preprocessing but before the prefix is added, so recompileShader() can put a
    // different prefix in front without stacking it on this one.
    mSources = texts;
    if (!prefix.empty()) {
        for (std::string& text : texts) {
            if (text.empty())
                continue;
            text = prefix + text;
            // The prefix now stands before any #version line, while GLSL wants that directive
            // ahead of all other code, so the joined text is passed on for that check.
            checkVersionString(text);
        }
    }
    return loadFromSourceCode(texts[kVertex], texts[kHull], texts[kDomain], texts[kGeometry], texts[kFragment],
                              manager, checkCompile, checkLink, checkValidate, nullptr);
}

// Builds, checks and installs a program. On failure the new objects are deleted and the previous
// program stays in use. A check that is switched off cannot fail the build: with all three off,
// the result is true even if the driver rejected the sources. The parent only supplies geometry
// parameters when this shader has no material pass.
bool oxShader::loadFromSourceCode(const std::string& vertexText, const std::string& hullText,
                                  const std::string& domainText, const std::string& geometryText,
                                  const std::string& fragmentText, oxShaderMgr*, bool checkCompile, bool checkLink,
                                  bool checkValidate, const oxShader* parent)
{
    if (!detail::glEntryPointsLoaded("shader programs", glCreateProgram, glCreateShader, glShaderSource,
                                     glCompileShader, glAttachShader, glLinkProgram, glUseProgram))
        return false;
    const GLuint program = glCreateProgram();
    if (program == 0)
        return false;
    bool result = true;
    std::list<std::string> lines;
    std::array<uint32_t, kObjQuantity> objects;
    // Slots still at kNone at the end belong to stages that were not compiled, and the cleanup
    // skips them.
    objects.fill(kNone);

    auto compileStage = [&](ObjectSlot slot, GLenum type, const std::string& text, const std::string& name,
                            ShaderType logType) {
        const GLuint object = glCreateShader(type);
        objects[slot] = object;
        glAttachShader(program, object);
        const char* source = text.c_str();
        glShaderSource(object, 1, &source, nullptr);
        glCompileShader(object);
        // The log is collected whether or not the stage compiled, so warnings are reported too. A
        // failure does not stop the build here, which lets one report cover the errors of all
        // stages.
        if (checkCompile) {
            GLint status = 0;
            glGetShaderiv(object, GL_COMPILE_STATUS, &status);
            printShaderInfoLog(name, object, logType, lines);
            if (status == 0)
                result = false;
        }
    };
    // Vertex and fragment stages are compiled even from empty text; the other three only when they
    // have some.
    compileStage(kObjVertex, GL_VERTEX_SHADER, vertexText, mStageNames[kVertex], ST_VERTEX);
    compileStage(kObjFragment, GL_FRAGMENT_SHADER, fragmentText, mStageNames[kFragment], ST_FRAGMENT);
    if (!hullText.empty())
        compileStage(kObjHull, GL_TESS_CONTROL_SHADER, hullText, mStageNames[kHull], ST_HULL);
    if (!domainText.empty())
        compileStage(kObjDomain, GL_TESS_EVALUATION_SHADER, domainText, mStageNames[kDomain], ST_DOMAIN);
    if (!geometryText.empty()) {
        compileStage(kObjGeometry, GL_GEOMETRY_SHADER, geometryText, mStageNames[kGeometry], ST_GEOMETRY);
        // Has to happen before linking, since GL applies these program parameters at link time.
        setGeometryParameters(program, parent);
    }

    // GL reads the list of captured varyings when it links, so it must be set first. Interleaved
    // means that all of them go into one buffer, in the order of the list.
    if (mMaterialPass && !mMaterialPass->transformFeedbackVaryings.empty()) {
        std::vector<const char*> names;
        for (const std::string& name : mMaterialPass->transformFeedbackVaryings)
            names.push_back(name.c_str());
        glTransformFeedbackVaryings(program, GLsizei(names.size()), names.data(), GL_INTERLEAVED_ATTRIBS);
    }

    glLinkProgram(program);
    if (checkLink) {
        GLint status = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        printProgramInfoLog("link result of ", program, lines);
        // The order of the tests matters: the varyings are queried only from a program that
        // linked, and an earlier compile failure is kept.
        result = result && status != 0 && checkTransformFeedbackVaryings(program);
    }

    // The cache is gathered aside and installed only once every check passed,
    // so a failed validation leaves the shader as it was.
    std::map<std::string, int32_t> cache;
    if (result) {
        GLint count = 0;
        glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        // glUniform1iv writes to the bound program, so the new one must be bound while the sampler
        // units are assigned.
        glUseProgram(program);
        int32_t unit = -1;
        for (GLint index = 0; index < count; ++index) {
            char buffer[100] = {};
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(program, GLuint(index), sizeof buffer, &length, &size, &type, buffer);
            const std::string name(buffer, std::size_t(std::max<GLsizei>(length, 0)));
            // Members of uniform blocks are active uniforms without a location; they are cached as
            // -1, which is also what a lookup of an unknown name returns.
            const GLint location = glGetUniformLocation(program, name.c_str());
            cache[name] = location;
            // GL lists an array once, under the name of its first element, so the others are
            // probed until one has no location. For "weights[0]" with four elements the stem is
            // "weights[", and "weights[1]" to "weights[3]" are added before "weights[4]" gives -1.
            // Lookups must use the indexed form, as the bare name "weights" is not cached.
            if (name.size() >= 3 && name.compare(name.size() - 3, 3, "[0]") == 0) {
                const std::string stem = name.substr(0, name.size() - 2);
                for (int element = 1;; ++element) {
                    const std::string elementName = stem + std::to_string(element) + "]";
                    const GLint elementLocation = glGetUniformLocation(program, elementName.c_str());
                    if (elementLocation == -1)
                        break;
                    cache[elementName] = elementLocation;
                }
            }
            // Samplers of these types get units 0, 1, 2 and so on in the order GL lists them. Left
            // at their default they would all read unit 0, and GL refuses samplers of different
            // types on one unit, which the validation below would report.
            if (type == GL_SAMPLER_2D || type == GL_SAMPLER_3D || type == GL_SAMPLER_CUBE ||
                type == GL_SAMPLER_2D_RECT) {
                ++unit;
                glUniform1iv(location, 1, &unit);
            }
        }
        // Leaves no program bound, so a caller that had one active must activate it again.
        glUseProgram(0);
    }

    // Skipped when a checked link, or a step before it, has failed. Validation judges the program
    // against the GL state of the moment, so the same program can pass or fail depending on what
    // is bound.
    if (checkValidate && (!checkLink || result)) {
        glValidateProgram(program);
        GLint status = 0;
        glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
        if (status == 0) {
            printProgramInfoLog("validation result of ", program, lines);
            result = false;
        }
    }

    // Messages of a successful build, such as compiler warnings, go out at debug level; those of a
    // failed one are logged as a warning.
    if (!lines.empty()) {
        std::string joined;
        for (const std::string& line : lines)
            joined += (joined.empty() ? "" : "\n") + line;
        if (result)
            oxLogObject(oxLogType::DEBUG, "gl", oxLog::msInstance, nullptr) << "\n" << joined;
        else
            oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr) << "\n" << joined;
    }
    glGetError();

    if (result) {
        // Must come before the ids are replaced: it deletes whatever the members name and resets
        // them, so called later it would destroy the new program.
        deleteContext();
        mProgramId = program;
        mObjectIds = objects;
        for (const auto& [name, location] : cache)
            mUniformCache[name] = location;
        // Attributes that the program does not use get -1.
        for (int attribute = 0; attribute < ATTRIB_NAME_QUANTITY; ++attribute)
            mAttribLocations[attribute] = glGetAttribLocation(program, kAttribNames[attribute]);
    } else {
        // Undoes the build. Members holding the current program are not touched, so the shader
        // keeps drawing as before.
        for (uint32_t object : objects) {
            if (object == kNone)
                continue;
            glDetachShader(program, object);
            glDeleteShader(object);
        }
        glDeleteProgram(program);
    }
    return result;
}

// Hands GL the primitive types and vertex limit of the geometry stage. Values from the shader's
// own pass come first and are remembered, so that a shader built with this one as parent can take
// them over.
void oxShader::setGeometryParameters(uint32_t program, const oxShader* parent)
{
    GLint input = -1, output = -1, maxOutput = 0;
    if (mMaterialPass) {
        input = GLint(primitiveOf(mMaterialPass->geometryInput, true));
        output = GLint(primitiveOf(mMaterialPass->geometryOutput, false));
        // The limit is stored as text: "4" gives 4, while empty or non-numeric text gives 0.
        maxOutput = mMaterialPass->maxVerticesOut.empty() ? 0 : std::atoi(mMaterialPass->maxVerticesOut.c_str());
        mGeometryInput = input;
        mGeometryOutput = output;
        mGeometryMaxOutput = maxOutput;
    } else if (parent) {
        input = parent->mGeometryInput;
        output = parent->mGeometryOutput;
        maxOutput = parent->mGeometryMaxOutput;
    }
    // The core and ARB names of these parameters have different values, and a driver may know only
    // one set, so both are tried.
    const GLenum nameSets[2][3] = {
        {GL_GEOMETRY_INPUT_TYPE, GL_GEOMETRY_OUTPUT_TYPE, GL_GEOMETRY_VERTICES_OUT},
        {GL_GEOMETRY_INPUT_TYPE_ARB, GL_GEOMETRY_OUTPUT_TYPE_ARB, GL_GEOMETRY_VERTICES_OUT_ARB}};
    // True once some variant of the query returns all three values as they were set.
    auto readBackMatches = [&]() {
        for (const char* suffix : {"", "EXT", "ARB", "NV"}) {
            auto get = reinterpret_cast<GetProgramiv>(glEntryPoint(std::string("glGetProgramiv") + suffix));
            if (!get)
                continue;
            for (const auto& names : nameSets) {
                // A refused query leaves its output untouched. Starting from -2 keeps that from
                // passing for a match, even when input and output are still -1 because there is
                // neither a pass nor a parent.
                GLint values[3] = {-2, -2, -2};
                for (int i = 0; i < 3; ++i)
                    get(program, names[i], &values[i]);
                if (values[0] == input && values[1] == output && values[2] == maxOutput)
                    return true;
            }
        }
        return false;
    };
    // Current drivers refuse these parameters (the stage declares its layout
    // instead): every refusal leaves an error, which is drained.
    for (const char* suffix : {"", "EXT", "ARB"}) {
        // Each entry point found is tried with both name sets, and the first combination that
        // reads back correctly ends the search. If none does, linking goes ahead with what the
        // shader text declares.
        auto set = reinterpret_cast<ProgramParameteri>(glEntryPoint(std::string("glProgramParameteri") + suffix));
        if (!set)
            continue;
        for (const auto& names : nameSets) {
            set(program, names[0], input);
            set(program, names[1], output);
            set(program, names[2], maxOutput);
            if (readBackMatches()) {
                drainGLErrors();
                return;
            }
        }
    }
    drainGLErrors();
}

// Appends the compile log under a title and returns whether there was anything to append.
bool oxShader::printShaderInfoLog(const std::string& title, uint32_t object, ShaderType,
                                  std::list<std::string>& lines) const
{
    GLint length = 0;
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The length counts the terminating zero, so a driver may report 0 or 1 for an empty log; the
    // second case is caught after the text has been read.
    if (length <= 0)
        return false;
    std::string log(std::size_t(length), '\0');
    GLsizei written = 0;
    glGetShaderInfoLog(object, length, &written, log.data());
    // The written count leaves out the terminator, so this trims the zero bytes that would
    // otherwise end up in the report.
    log.resize(std::size_t(std::max<GLsizei>(written, 0)));
    if (log.empty())
        return false;
    lines.push_back("######## compile result of '" + title + "' ########");
    appendLogText(log, lines);
    lines.push_back(kLogRule);
    return true;
}

// Works like the shader log, but also lists the names of the stages, because a link error can come
// from any combination of them.
bool oxShader::printProgramInfoLog(const std::string& title, uint32_t program, std::list<std::string>& lines) const
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return false;
    std::string log(std::size_t(length), '\0');
    GLsizei written = 0;
    glGetProgramInfoLog(program, length, &written, log.data());
    log.resize(std::size_t(std::max<GLsizei>(written, 0)));
    if (log.empty())
        return false;
    lines.push_back("######## " + title + " '" + mShaderName + "' ########");
    const char* labels[kStageQuantity] = {"#\tvertex   => '", "#\thull     => '", "#\tdomain   => '",
                                          "#\tgeometry => '", "#\tfragment => '"};
    for (int stage = 0; stage < kStageQuantity; ++stage)
        if (!mStageNames[stage].empty())
            lines.push_back(labels[stage] + mStageNames[stage] + "'");
    lines.push_back("#");
    appendLogText(log, lines);
    lines.push_back(kLogRule);
    return true;
}

// Repeats the check on the installed program; during a build the other overload gets the new
// program, whose id is not stored yet.
bool oxShader::checkTransformFeedbackVaryings() const
{
    return checkTransformFeedbackVaryings(mProgramId);
}

// Compares the varyings GL recorded at link time with those of the material pass, by name and in
// order, since the order fixes the layout of the captured data.
bool oxShader::checkTransformFeedbackVaryings(uint32_t program) const
{
    if (!mMaterialPass || mMaterialPass->transformFeedbackVaryings.empty())
        return true;
    GLint count = 0;
    if (program != kNone)
        glGetProgramiv(program, GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
    GLuint index = 0;
    for (const std::string& expected : mMaterialPass->transformFeedbackVaryings) {
        char buffer[256] = {};
        // Past the recorded count the buffer stays empty and the comparison fails. With "a" and
        // "b" expected and one recorded, index 1 is not below 1, so "b" is reported lost. A
        // missing program counts as zero recorded.
        if (GLint(index) < count) {
            GLsizei length = 0, size = 0;
            GLenum type = 0;
            glGetTransformFeedbackVarying(program, index, sizeof buffer, &length, &size, &type, buffer);
        }
        if (expected != buffer) {
            std::cerr << "Error: target transform feedback varying " << expected << " lost" << std::endl;
            return false;
        }
        ++index;
    }
    return true;
}

// Builds again from the kept sources with another prefix, without reading files or preprocessing.
// The prefix goes onto copies, so repeated calls each start from the same texts.
bool oxShader::recompileShader(const std::string& prefix, oxShaderMgr* manager, bool checkCompile, bool checkLink,
                               bool checkValidate)
{
    std::array<std::string, kStageQuantity> texts = mSources;
    if (!prefix.empty()) {
        for (std::string& text : texts) {
            if (text.empty())
                continue;
            text = prefix + text;
            checkVersionString(text);
        }
    }
    return loadFromSourceCode(texts[kVertex], texts[kHull], texts[kDomain], texts[kGeometry], texts[kFragment],
                              manager, checkCompile, checkLink, checkValidate, nullptr);
}

// Builds from texts in memory, without tessellation stages. The three strings are preprocessed in
// place, so the caller gets the expanded texts back.
bool oxShader::updateFromSourceCode(std::string& vertexText, std::string& geometryText, std::string& fragmentText,
                                    oxShaderMgr* manager, bool checkCompile, bool checkLink, bool checkValidate,
                                    oxShader* parent, const std::string& basePath)
{
    // The parent's pass wins over the shader's own as the source of the defines; with neither, the
    // texts are left unchanged and the call fails.
    const oxMaterialInfo::Pass* pass = parent ? parent->mMaterialPass : mMaterialPass;
    if (!pass)
        return false;
    preprocess(vertexText, &pass->defines, basePath, parent, mStageNames[kVertex]);
    preprocess(geometryText, &pass->defines, basePath, parent, mStageNames[kGeometry]);
    preprocess(fragmentText, &pass->defines, basePath, parent, mStageNames[kFragment]);
    mSources[kVertex] = vertexText;
    mSources[kGeometry] = geometryText;
    mSources[kFragment] = fragmentText;
    return loadFromSourceCode(vertexText, std::string(), std::string(), geometryText, fragmentText, manager,
                              checkCompile, checkLink, checkValidate, parent);
}

// Deletes the program and its shader objects, then resets the ids so that a second call finds
// nothing to do.
void oxShader::deleteContext()
{
    // A shader object that is still attached is only marked for deletion, so the objects are
    // detached before they are deleted.
    if (mProgramId != kNone)
        for (uint32_t object : mObjectIds)
            if (object != kNone)
                glDetachShader(mProgramId, object);
    for (ObjectSlot slot : {kObjGeometry, kObjHull, kObjDomain, kObjVertex, kObjFragment})
        if (mObjectIds[slot] != kNone)
            glDeleteShader(mObjectIds[slot]);
    if (mProgramId != kNone)
        glDeleteProgram(mProgramId);
    mObjectIds.fill(kNone);
    mProgramId = kNone;
}

void oxShader::activate() const
{
    // A shader without a program binds none rather than handing GL the
    // invalid name -1, which would leave the previous program drawing.
    if (detail::glEntryPointsLoaded("shader programs", glUseProgram))
        glUseProgram(mProgramId == kNone ? 0 : mProgramId);
}

// Unbinds whatever program is bound, not just this one.
void oxShader::release()
{
    if (detail::glEntryPointsLoaded("shader programs", glUseProgram))
        glUseProgram(0);
}

// Leaves the given unit active, so later texture calls act on it until another one is selected.
void oxShader::BindOnly(int unit, int target, int texture)
{
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GLenum(target), GLuint(texture));
}

// Answered from the cache without asking GL. GL silently ignores writes to location -1, so setting
// a uniform that the linker removed has no effect and raises no error.
int32_t oxShader::getUniformLocation(const std::string& name) const
{
    auto it = mUniformCache.find(name);
    return it == mUniformCache.end() ? -1 : it->second;
}

// Asks GL on each call and accepts names outside the fixed attribute table.
int32_t oxShader::getAttribLocation(const std::string& name) const
{
    return mProgramId == kNone ? -1 : glGetAttribLocation(mProgramId, name.c_str());
}

int32_t oxShader::getFragDataLocation(const std::string& name) const
{
    return mProgramId == kNone ? -1 : glGetFragDataLocation(mProgramId, name.c_str());
}

// Needs a built program. A block that is not active gives GL_INVALID_INDEX, not -1 as a signed
// number.
uint32_t oxShader::getUniformBlockLocation(const char* name) const
{
    return glGetUniformBlockIndex(mProgramId, name);
}

uint32_t oxShader::getUniformBlockLocationOnly(const char* name) const
{
    return glGetUniformBlockIndex(mProgramId, name);
}

// The binding is stored in the program itself, so the program need not be bound. The result is 1
// whatever GL makes of the call.
int32_t oxShader::setUniformBlock(uint32_t blockIndex, uint32_t bindingPoint) const
{
    glUniformBlockBinding(mProgramId, blockIndex, bindingPoint);
    return 1;
}

// Generates the setters that take a name: each looks the location up in this shader's cache and
// passes it to the setter by location. The shader must be the bound one, or its locations would be
// applied to another program.
#define OX_UNIFORM_BY_NAME(Name, Type, ByLocation)                                   \
    void oxShader::Name(const char* name, const Type* values, int32_t count) const \
    {                                                                                \
        ByLocation(getUniformLocation(name), values, count);                         \
    }
OX_UNIFORM_BY_NAME(setUniformNameScalarf, float, setUniformScalarf)
OX_UNIFORM_BY_NAME(setUniformNameVec2f, float, setUniformVec2f)
OX_UNIFORM_BY_NAME(setUniformNameVec3f, float, setUniformVec3f)
OX_UNIFORM_BY_NAME(setUniformNameVec4f, float, setUniformVec4f)
OX_UNIFORM_BY_NAME(setUniformNameScalari, int32_t, setUniformScalari)
OX_UNIFORM_BY_NAME(setUniformNameVec2i, int32_t, setUniformVec2i)
OX_UNIFORM_BY_NAME(setUniformNameVec3i, int32_t, setUniformVec3i)
OX_UNIFORM_BY_NAME(setUniformNameVec4i, int32_t, setUniformVec4i)
#undef OX_UNIFORM_BY_NAME

void oxShader::setUniformNameMatrix3f(const char* name, const float* values, int32_t count, bool transpose) const
{
    setUniformMatrix3f(getUniformLocation(name), values, count, transpose);
}

void oxShader::setUniformNameMatrix4f(const char* name, const float* values, int32_t count, bool transpose) const
{
    setUniformMatrix4f(getUniformLocation(name), values, count, transpose);
}

void oxShader::setUniformNameScalarb(const char* name, bool value) const
{
    setUniformScalarb(getUniformLocation(name), value);
}

void oxShader::setUniformScalarf(int32_t location, const float* values, int32_t count)
{
    glUniform1fv(location, count, values);
}
void oxShader::setUniformVec2f(int32_t location, const float* values, int32_t count)
{
    glUniform2fv(location, count, values);
}
// The count is in vectors, not floats: a count of 2 reads six floats here.
void oxShader::setUniformVec3f(int32_t location, const float* values, int32_t count)
{
    glUniform3fv(location, count, values);
}
void oxShader::setUniformVec4f(int32_t location, const float* values, int32_t count)
{
    glUniform4fv(location, count, values);
}
void oxShader::setUniformScalari(int32_t location, const int32_t* values, int32_t count)
{
    glUniform1iv(location, count, values);
}
void oxShader::setUniformVec2i(int32_t location, const int32_t* values, int32_t count)
{
    glUniform2iv(location, count, values);
}
void oxShader::setUniformVec3i(int32_t location, const int32_t* values, int32_t count)
{
    glUniform3iv(location, count, values);
}
void oxShader::setUniformVec4i(int32_t location, const int32_t* values, int32_t count)
{
    glUniform4iv(location, count, values);
}
// Pass transpose as true for values stored row by row; GL otherwise reads them column by column.
void oxShader::setUniformMatrix3f(int32_t location, const float* values, int32_t count, bool transpose)
{
    glUniformMatrix3fv(location, count, transpose ? GL_TRUE : GL_FALSE, values);
}
void oxShader::setUniformMatrix4f(int32_t location, const float* values, int32_t count, bool transpose)
{
    glUniformMatrix4fv(location, count, transpose ? GL_TRUE : GL_FALSE, values);
}
void oxShader::setUniformScalarb(int32_t location, bool value)
{
    // GL has no uniform call for booleans, so a GLSL bool is set through an integer.
    const GLint integer = value ? 1 : 0;
    glUniform1iv(location, 1, &integer);
}

void oxShader::setSampler(int unit, const char* name, const TextureReference& texture) const
{
    setSamplerByLocation(unit, getUniformLocation(name), texture);
}

void oxShader::setSamplerByLocation(int unit, int32_t location, const TextureReference& texture)
{
    // An invalid reference changes nothing: the unit keeps its texture and the sampler its unit.
    if (!texture.isValid())
        return;
    setSamplerByLocation(unit, location, int(texture.getDescriptor().target), int(texture.getTextureId()));
}

void oxShader::setSampler(int unit, const char* name, int target, int texture) const
{
    setSamplerByLocation(unit, getUniformLocation(name), target, texture);
}

// Binds the texture to the unit and points the sampler at it. The uniform takes the plain unit
// number, 3 for example, and not GL_TEXTURE0 + 3.
void oxShader::setSamplerByLocation(int unit, int32_t location, int target, int texture)
{
    BindOnly(unit, target, texture);
    const GLint value = unit;
    glUniform1iv(location, 1, &value);
}

// Sets just the sampler's unit and leaves the texture bound there alone; together with BindOnly()
// it does the work of setSampler() in two steps.
void oxShader::setSamplerOnly(int unit, const char* name) const
{
    const GLint value = unit;
    glUniform1iv(getUniformLocation(name), 1, &value);
}

} // namespace ox
