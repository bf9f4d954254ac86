#pragma once

#include "rendering/oxRenderingApi.h"

#include "scenegraph/io/oxMaterialInfo.h"

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

namespace ox {

class oxShaderMgr;
class TextureReference;

// One GLSL program of the OpenGL device: the texts of up to five stages, the
// names they came from, the program and shader objects of the current context,
// a cache of uniform locations, the locations of the fixed vertex attributes,
// and typed setters for uniforms and samplers. The tessellation-control stage
// is the hull stage and the tessellation-evaluation stage the domain stage.
// Stage texts go through the system's own preprocessor (`preprocess`) before
// compilation. Everything runs on the thread that owns the context.
//
// A shader owns its GL objects and is never copied: two copies would delete
// the same program twice.
class OX_RENDERING_API oxShader {
public:
    enum AttribName : int32_t {
        VERTEX_POSITION,
        VERTEX_BLEND_WEIGHT,
        VERTEX_NORMAL,
        VERTEX_COLOR0,
        VERTEX_COLOR1,
        VERTEX_FOG,
        VERTEX_PSIZE,
        VERTEX_BLEND_INDICES,
        VERTEX_TCOORD0,
        VERTEX_TCOORD10 = VERTEX_TCOORD0 + 10,
        VERTEX_TANGENT,
        VERTEX_BITANGENT,
        VERTEX_USER_BYTE0,
        VERTEX_USER_UBYTE0 = VERTEX_USER_BYTE0 + 4,
        VERTEX_USER_SHORT0 = VERTEX_USER_UBYTE0 + 4,
        VERTEX_USER_USHORT0 = VERTEX_USER_SHORT0 + 4,
        VERTEX_USER_INT0 = VERTEX_USER_USHORT0 + 4,
        VERTEX_USER_UINT0 = VERTEX_USER_INT0 + 4,
        ATTRIB_NAME_QUANTITY = VERTEX_USER_UINT0 + 4
    };

    // Numbers of the stages in the info-log routines.
    enum ShaderType : int32_t { ST_VERTEX = 0, ST_GEOMETRY = 1, ST_FRAGMENT = 2, ST_HULL = 3, ST_DOMAIN = 4 };

    // The GLSL name looked up for an attribute.
    static const char* GetAttribName(AttribName attribute);

    explicit oxShader(const std::string& shaderName);
    ~oxShader();
    oxShader(const oxShader&) = delete;
    oxShader& operator=(const oxShader&) = delete;

    // Reads the stage files (an empty path skips the stage), preprocesses them
    // with the pass's defines (the given pass, else the stored one; with
    // neither, false and nothing changes), puts the prefix in front and
    // compiles. The manager is passed on and not used otherwise.
    [[nodiscard]] bool loadFromFiles(const std::string& vertexPath, const std::string& hullPath,
                                     const std::string& domainPath, const std::string& geometryPath,
                                     const std::string& fragmentPath, const std::string& prefix, oxShaderMgr* manager,
                                     bool checkCompile, bool checkLink, bool checkValidate,
                                     const std::string& basePath, const oxMaterialInfo::Pass* pass);
    [[nodiscard]] bool loadFromFiles(const std::string& vertexPath, const std::string& geometryPath,
                                     const std::string& fragmentPath, const std::string& prefix, oxShaderMgr* manager,
                                     bool checkCompile, bool checkLink, bool checkValidate,
                                     const std::string& basePath, const oxMaterialInfo::Pass* pass);
    // Compiles and links the texts. On success the new program replaces the
    // old one and the uniform cache and attribute locations are refreshed; on
    // any failure (compile, link, transform feedback, validation) the new
    // objects are deleted and the previous program, caches and parameters stay.
    [[nodiscard]] bool loadFromSourceCode(const std::string& vertexText, const std::string& hullText,
                                          const std::string& domainText, const std::string& geometryText,
                                          const std::string& fragmentText, oxShaderMgr* manager, bool checkCompile,
                                          bool checkLink, bool checkValidate, const oxShader* parent);
    // For derived shaders: preprocesses the three texts in place with the
    // parent's pass (else the own one), stores and compiles them.
    [[nodiscard]] bool updateFromSourceCode(std::string& vertexText, std::string& geometryText,
                                            std::string& fragmentText, oxShaderMgr* manager, bool checkCompile,
                                            bool checkLink, bool checkValidate, oxShader* parent,
                                            const std::string& basePath);
    // Rebuilds the program from the stored texts with a new prefix; the stored
    // texts do not change.
    [[nodiscard]] bool recompileShader(const std::string& prefix, oxShaderMgr* manager, bool checkCompile,
                                       bool checkLink, bool checkValidate);

    // The system's preprocessor: define injection, #include expansion with
    // REPLACE and DEFAULTSHADER, #replace, and the #version line moved to the
    // top. `sourceName` names the text in log records (the shader name when
    // empty). An unreadable include, an include that names a file it was
    // itself brought in by (a self-include or include cycle), a text that
    // grows past kMaxExpandedSize bytes, or one whose #replace lines still
    // bring back directives after kMaxExpansionPasses passes, leaves the text
    // exactly as passed in, with a log record.
    void preprocess(std::string& text, const std::list<std::string>* defines, const std::string& basePath,
                    oxShader* targetShader, const std::string& sourceName = std::string());
    // Moves the first #version line to the top (an empty first line when there is none).
    static void checkVersionString(std::string& text);
    static constexpr int kMaxExpansionPasses = 1024;
    static constexpr std::size_t kMaxExpandedSize = std::size_t(16) << 20;

    // True without a pass or listed varyings; otherwise the program's varyings
    // must equal the listed ones, in order.
    bool checkTransformFeedbackVaryings() const;
    // Releases the GL objects; the shader can be loaded again.
    void deleteContext();

    void activate() const;
    static void release();
    static void BindOnly(int unit, int target, int texture);

    // -1 for a name that is not in the cache.
    int32_t getUniformLocation(const std::string& name) const;
    int32_t getAttribLocation(const std::string& name) const;
    int32_t getAttribLocation(AttribName attribute) const { return mAttribLocations[attribute]; }
    int32_t getFragDataLocation(const std::string& name) const;
    uint32_t getUniformBlockLocation(const char* name) const;
    uint32_t getUniformBlockLocationOnly(const char* name) const;
    int32_t setUniformBlock(uint32_t blockIndex, uint32_t bindingPoint) const;

    // By name (through the cache; an unknown name gives -1, which GL ignores)
    // and by location. The caller has activated the program.
    void setUniformNameScalarf(const char* name, const float* values, int32_t count) const;
    void setUniformNameVec2f(const char* name, const float* values, int32_t count) const;
    void setUniformNameVec3f(const char* name, const float* values, int32_t count) const;
    void setUniformNameVec4f(const char* name, const float* values, int32_t count) const;
    void setUniformNameScalari(const char* name, const int32_t* values, int32_t count) const;
    void setUniformNameVec2i(const char* name, const int32_t* values, int32_t count) const;
    void setUniformNameVec3i(const char* name, const int32_t* values, int32_t count) const;
    void setUniformNameVec4i(const char* name, const int32_t* values, int32_t count) const;
    void setUniformNameMatrix3f(const char* name, const float* values, int32_t count, bool transpose) const;
    void setUniformNameMatrix4f(const char* name, const float* values, int32_t count, bool transpose) const;
    void setUniformNameScalarb(const char* name, bool value) const;
    static void setUniformScalarf(int32_t location, const float* values, int32_t count);
    static void setUniformVec2f(int32_t location, const float* values, int32_t count);
    static void setUniformVec3f(int32_t location, const float* values, int32_t count);
    static void setUniformVec4f(int32_t location, const float* values, int32_t count);
    static void setUniformScalari(int32_t location, const int32_t* values, int32_t count);
    static void setUniformVec2i(int32_t location, const int32_t* values, int32_t count);
    static void setUniformVec3i(int32_t location, const int32_t* values, int32_t count);
    static void setUniformVec4i(int32_t location, const int32_t* values, int32_t count);
    static void setUniformMatrix3f(int32_t location, const float* values, int32_t count, bool transpose);
    static void setUniformMatrix4f(int32_t location, const float* values, int32_t count, bool transpose);
    static void setUniformScalarb(int32_t location, bool value);

    // Samplers: activate unit 0 + `unit`, bind, set the sampler uniform to the unit.
    void setSampler(int unit, const char* name, const TextureReference& texture) const;
    static void setSamplerByLocation(int unit, int32_t location, const TextureReference& texture);
    void setSampler(int unit, const char* name, int target, int texture) const;
    static void setSamplerByLocation(int unit, int32_t location, int target, int texture);
    void setSamplerOnly(int unit, const char* name) const;

    uint32_t getProgId() const { return mProgramId; }
    const std::string& getShaderName() const { return mShaderName; }
    void setShaderName(const std::string& name) { mShaderName = name; }
    const std::string& getParentName() const { return mParentName; }
    void setParentName(const std::string& name) { mParentName = name; }
    const std::string& getVertexName() const { return mStageNames[kVertex]; }
    const std::string& getGeometryName() const { return mStageNames[kGeometry]; }
    const std::string& getFragmentName() const { return mStageNames[kFragment]; }
    // Sets the vertex and fragment names and empties the geometry name.
    void setNames(const std::string& vertexName, const std::string& fragmentName);
    const std::string& getVertexData() const { return mSources[kVertex]; }
    const std::string& getGeometryData() const { return mSources[kGeometry]; }
    const std::string& getFragmentData() const { return mSources[kFragment]; }
    void setVertexShaderSource(const std::string& text) { mSources[kVertex] = text; }
    void setGeometryShaderSource(const std::string& text) { mSources[kGeometry] = text; }
    void setFragmentShaderSource(const std::string& text) { mSources[kFragment] = text; }
    const std::string& getAdditionalInfo() const { return mAdditionalInfo; }
    // Keeps a non-empty text ending in a line break ("\n" appended otherwise).
    void setAdditionalInfo(const std::string& text);
    void insertInclude(const std::string& name) { mIncludeFiles.insert(name); }
    const std::set<std::string>& getIncludeFiles() const { return mIncludeFiles; }
    const oxMaterialInfo::Pass* getMaterialInfo() const { return mMaterialPass; }
    // The manager forgets a material description: the pass it points to goes too.
    void clearMaterialInfo() { mMaterialPass = nullptr; }
    int32_t getGeometryShaderInput() const { return mGeometryInput; }
    int32_t getGeometryShaderOutput() const { return mGeometryOutput; }
    int32_t getGeometryShaderMaxOutputVertex() const { return mGeometryMaxOutput; }
    const std::map<std::string, int32_t>& getUniformCache() const { return mUniformCache; }

private:
    // Stage order of texts and names: vertex, hull, domain, geometry, fragment.
    enum Stage { kVertex, kHull, kDomain, kGeometry, kFragment, kStageQuantity };
    // Order of the object ids: vertex, fragment, geometry, hull, domain.
    enum ObjectSlot { kObjVertex, kObjFragment, kObjGeometry, kObjHull, kObjDomain, kObjQuantity };

    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    bool printShaderInfoLog(const std::string& title, uint32_t object, ShaderType type,
                            std::list<std::string>& lines) const;
    bool printProgramInfoLog(const std::string& title, uint32_t program, std::list<std::string>& lines) const;
    bool checkTransformFeedbackVaryings(uint32_t program) const;
    void setGeometryParameters(uint32_t program, const oxShader* parent);

    std::array<std::string, kStageQuantity> mSources;
    std::string mShaderName;
    std::string mParentName;
    std::array<std::string, kStageQuantity> mStageNames;
    std::string mAdditionalInfo;
    std::set<std::string> mIncludeFiles;
    std::map<std::string, int32_t> mUniformCache;
    const oxMaterialInfo::Pass* mMaterialPass = nullptr;
    std::array<int32_t, ATTRIB_NAME_QUANTITY> mAttribLocations{};
    std::array<uint32_t, kObjQuantity> mObjectIds;
    int32_t mGeometryInput = -1;
    int32_t mGeometryOutput = -1;
    int32_t mGeometryMaxOutput = 0;
    uint32_t mProgramId = kNone;
};

} // namespace ox
