#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/core/oxObject.h"
#include "scenegraph/core/oxPointer.h"
#include "scenegraph/stream/oxStreamVersion.h"
#include "system/oxVariant.h"

#include "platform/wm4/Wm4ColorRGB.h"
#include "platform/wm4/Wm4Vector2.h"
#include "platform/wm4/Wm4Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {

template <class T>
class oxGenericTransformation;

// A 3D note, label, dimension or picture: name, colour, anchor position,
// leader lines, measure leaders, a frame byte, free metadata and a tree of
// child annotations attached at anchors of their parent. Only the text and
// raster kinds are made; they stream inside annotation views through the
// lower-case save/load/getDiskUsed, not as objects of their own.
class OX_SCENEGRAPH_API oxAnnotationInterface : public oxObject {
public:
    enum Type : uint8_t {
        // Written for a child entry that holds no annotation; never a live kind.
        TYPE_NONE = 0,
        TYPE_TEXT = 1,
        TYPE_RASTER = 2,
    };

    enum FrameShape : uint8_t {
        FS_NoFrame = 0,
        FS_Rectangle = 1,
        FS_Square = 2,
        FS_Diamond = 3,
        FS_Triangle = 4,
        FS_FlagRight = 5,
        FS_FlagLeft = 6,
        FS_FlagBoth = 7,
        FS_Parallelogram = 8,
        FS_Hexagon = 9,
        FS_Pentagon = 10,
        FS_Circle = 11,
        FS_Oblong = 12,
        FS_OblongLeft = 13,
        FS_OblongRight = 14,
    };

    // The flags byte: the frame shape in bits 0 to 3, bit 4 unused.
    static constexpr uint8_t kFrameShapeMask = 0x0F;
    static constexpr uint8_t kIgnoreZTestFlag = 0x20;
    static constexpr uint8_t kScaleLockedFlag = 0x40;
    static constexpr uint8_t kFrameLockedFlag = 0x80;

    enum AnchorLocation : uint32_t {
        AL_Abs = 0,
        AL_BottomLeft = 1,
        AL_BottomCenter = 2,
        AL_BottomRight = 3,
        AL_TopLeft = 4,
        AL_TopCenter = 5,
        AL_TopRight = 6,
        AL_LeftBottom = 7,
        AL_LeftCenter = 8,
        AL_LeftTop = 9,
        AL_RightBottom = 10,
        AL_RightCenter = 11,
        AL_RightTop = 12,
    };

    struct OX_SCENEGRAPH_API Leader {
        enum HeadType : uint8_t {
            HT_None = 0,
            HT_Square = 1,
            HT_Circle = 2,
            HT_Arrow = 3,
            HT_Plus = 4,
            HT_Cross = 5,
            HT_Triangle = 6,
        };

        Leader() = default;
        explicit Leader(const Wm4::Vector3<float>& at) : point(at) {}

        // 12 bytes, 13 from 6.22 (the head byte).
        static int getDiskUsed(const oxBaseStream& stream);
        void save(oxBaseStream& stream) const;
        void load(oxBaseStream& stream);
        void saveToVariant(oxVariant& value) const;
        bool loadFromVariant(const oxVariant& value, const oxStreamVersion& version);

        Wm4::Vector3<float> point;
        HeadType head = HT_None;
    };

    struct OX_SCENEGRAPH_API MeasureLeader {
        enum ArrowDirection : uint8_t { AD_InIn = 0, AD_OutOut = 1, AD_InOut = 2, AD_OutIn = 3 };

        // 36 bytes, 37 from 6.22 (the arrow-direction byte).
        static int getDiskUsed(const oxBaseStream& stream);
        void save(oxBaseStream& stream) const;
        void load(oxBaseStream& stream);
        void saveToVariant(oxVariant& value) const;
        bool loadFromVariant(const oxVariant& value, const oxStreamVersion& version);

        Wm4::Vector3<float> a;
        Wm4::Vector3<float> b;
        Wm4::Vector3<float> offset{1.0f, 0.0f, 0.0f};
        ArrowDirection arrowDirection = AD_InIn;
    };

    // One entry of the child list; copies share the child.
    struct OX_SCENEGRAPH_API SubAnnot {
        oxPointer<oxAnnotationInterface> annotation;
        AnchorLocation anchor = AL_BottomLeft;
    };
    using SubAnnotList = std::vector<SubAnnot>;

    // Deepest child level the readers accept: deeper trees come only from
    // damaged or hostile data, and each level costs a stack frame.
    static constexpr int kMaxSubAnnotationDepth = 32;

    ~oxAnnotationInterface() override;

    OX_NO_CONTROLLERS()
    void SetName(const std::string& name) override { mName = name; }
    const std::string& GetName() const override { return mName; }

    Type getAnnotationType() const { return mType; }
    // A new copy of the same kind, children copied too; the caller takes the
    // first reference.
    oxAnnotationInterface* cloneAnnotation() const;

    const std::vector<Leader>& getLeaders() const { return mLeaders; }
    std::vector<Leader>& editLeaders() { return mLeaders; }
    const std::vector<MeasureLeader>& getMeasureLeaders() const { return mMeasureLeaders; }
    std::vector<MeasureLeader>& editMeasureLeaders() { return mMeasureLeaders; }
    const Wm4::Vector3<float>& getPosition() const { return mPosition; }
    void setPosition(const Wm4::Vector3<float>& position) { mPosition = position; }

    const Wm4::Vector3<unsigned char>& getColor() const { return mColor; }
    Wm4::Vector3<unsigned char>& editColor() { return mColor; }
    void setColor(const Wm4::Vector3<unsigned char>& color) { mColor = color; }
    Wm4::ColorRGB getColorF() const;
    // Channels in [0, 1]; each is scaled by 255 and truncated.
    void setColorF(const Wm4::ColorRGB& color);

    uint8_t getFlags() const { return mFlags; }
    void setFlags(uint8_t flags) { mFlags = flags; }
    FrameShape getFrameShape() const { return FrameShape(mFlags & kFrameShapeMask); }
    void setFrameShape(FrameShape shape) { mFlags = uint8_t((mFlags & ~kFrameShapeMask) | (shape & kFrameShapeMask)); }
    bool isFlagSet(uint8_t flag) const { return (mFlags & flag) != 0; }
    void setFlag(uint8_t flag, bool on) { mFlags = on ? uint8_t(mFlags | flag) : uint8_t(mFlags & ~flag); }

    const oxVariantMapImpl& getMetadata() const { return mMetadata; }
    oxVariantMapImpl& editMetadata() { return mMetadata; }

    // Creates the list on first use.
    SubAnnotList& editSubAnnots();
    // Never null: an annotation without children answers a shared empty list.
    const SubAnnotList& getSubAnnots() const;
    uint32_t getSubAnnotsCount() const { return mSubAnnots ? uint32_t(mSubAnnots->size()) : 0; }
    void removeSubAnnots();

    // Leader points, measure points and the position move as points; offset
    // vectors turn with the linear part only. Children are not moved.
    void transform(const oxGenericTransformation<float>& transformation);
    // Each offset keeps its direction and takes the length from a to the
    // position along it.
    void recomputeOffsetVectorLength();

    // Stream form, from 6.15; below it save refuses and load reads nothing.
    virtual void load(oxBaseStream& stream);
    virtual int64_t getDiskUsed(const oxBaseStream& stream) const;
    virtual void save(oxBaseStream& stream) const;

    // Property-tree form: saveToVariant writes the keys into the map;
    // loadFromVariant appends one message per defect to errors and fails only
    // on the defects it cannot read past.
    virtual bool saveToVariant(oxVariantMapImpl& map) const;
    virtual bool loadFromVariant(const oxVariantMapImpl& map, const oxStreamVersion& version,
                                 std::vector<std::string>& errors);

    static oxVariantListImpl Vector2fToJson(const Wm4::Vector2<float>& value);
    static oxVariantListImpl Vector3fToJson(const Wm4::Vector3<float>& value);
    // True only for a list of exactly two (three) numbers; the output is
    // written only then.
    static bool ParseVector2f(const oxVariant& value, Wm4::Vector2<float>& output);
    static bool ParseVector3f(const oxVariant& value, Wm4::Vector3<float>& output);
    // An absent key is no error and leaves the output as it is.
    static bool ParseVector3f(const oxVariantMapImpl& map, const std::string& key, Wm4::Vector3<float>& output);

    // A new annotation of a stored kind; null for any other kind.
    static oxAnnotationInterface* CreateOfType(int type);

protected:
    explicit oxAnnotationInterface(Type type);
    oxAnnotationInterface(const oxAnnotationInterface& other);
    oxAnnotationInterface& operator=(const oxAnnotationInterface& other);

    // Nesting depth of the reads in progress on this thread (stream and
    // variant forms); the readers refuse children past kMaxSubAnnotationDepth.
    class ReadDepthGuard {
    public:
        ReadDepthGuard();
        ~ReadDepthGuard();
        ReadDepthGuard(const ReadDepthGuard&) = delete;
        ReadDepthGuard& operator=(const ReadDepthGuard&) = delete;
        bool tooDeep() const;
    };

private:
    void loadSubAnnots(oxBaseStream& stream);

    std::vector<Leader> mLeaders;
    std::vector<MeasureLeader> mMeasureLeaders;
    Wm4::Vector3<float> mPosition;
    Wm4::Vector3<unsigned char> mColor{255, 255, 255};
    std::string mName;
    oxVariantMapImpl mMetadata;
    std::unique_ptr<SubAnnotList> mSubAnnots;
    Type mType;
    uint8_t mFlags = FS_Rectangle;
};

} // namespace ox
