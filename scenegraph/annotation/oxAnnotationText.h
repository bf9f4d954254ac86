#pragma once

#include "scenegraph/core/oxSceneGraphApi.h"

#include "scenegraph/annotation/oxAnnotationInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ox {

// A block of UTF-8 text, line by line and segment by segment; a segment has
// its text, a type (normal, subscript, superscript) and optionally its own
// text properties in place of the annotation's default ones. Users read and
// fill defaultTextProperties and lines directly.
class OX_SCENEGRAPH_API oxAnnotationText : public oxAnnotationInterface {
public:
    // Longest segment text in bytes; longer texts are cut on a character
    // boundary at or below it.
    static constexpr size_t kMaxSegmentBytes = 65535;

    class OX_SCENEGRAPH_API TextProperties {
    public:
        enum BooleanTextProperties : uint8_t { BOLD = 1, ITALIC = 2 };

        TextProperties() = default;
        TextProperties(const std::string& fontName, float heightEm);

        bool operator==(const TextProperties& other) const
        {
            return getPropertyWord() == other.getPropertyWord() && mFontName == other.mFontName;
        }
        bool operator!=(const TextProperties& other) const { return !(*this == other); }

        const std::string& getFontName() const { return mFontName; }
        void setFontName(const std::string& name) { mFontName = name; }

        // Hundredths of an em.
        uint16_t getFontHeight() const { return mFontHeight; }
        float getFontHeightEm() const { return mFontHeight / 100.0f; }
        // Clamped to [0, 655.35] (NaN gives 655.35) and rounded to the nearest
        // hundredth, so that a height read back from its em value is the one
        // written.
        void setFontHeightEm(float em);
        // False, and nothing changed, when the scaled height is 0 or the same.
        bool scaleFontHeight(float factor);

        void setProperty(BooleanTextProperties property, bool on);
        bool isPropertySet(BooleanTextProperties property) const { return (mBooleanProperties & property) != 0; }

        // Bits 0 to 15 the height, 16 to 23 the boolean properties, 24 to 31
        // the spare byte: the form the stream stores.
        uint32_t getPropertyWord() const
        {
            return uint32_t(mFontHeight) | uint32_t(mBooleanProperties) << 16 | uint32_t(mSpare) << 24;
        }
        void setPropertyWord(uint32_t word);

        int64_t getDiskUsed(const oxBaseStream& stream) const;
        void save(oxBaseStream& stream) const;
        void load(oxBaseStream& stream);

        // Each key only when reference is null or the value differs from it.
        void saveToVariant(oxVariantMapImpl& map, const TextProperties* reference) const;
        // Absent keys leave their fields as they are.
        void loadFromVariant(const oxVariantMapImpl& map, const oxStreamVersion& version);

    private:
        std::string mFontName = "Arial";
        uint16_t mFontHeight = 100;
        uint8_t mBooleanProperties = 0;
        uint8_t mSpare = 0;
    };

    class OX_SCENEGRAPH_API TextSegment {
    public:
        enum SegmentType : uint8_t { STD = 0, SUB = 1, SUP = 2 };

        TextSegment() = default;
        TextSegment(const char* text, SegmentType type);
        TextSegment(const std::string& text, SegmentType type);
        // Copies cut the text at its first NUL byte.
        TextSegment(const TextSegment& other);
        TextSegment& operator=(const TextSegment& other);
        TextSegment(TextSegment&&) noexcept = default;
        TextSegment& operator=(TextSegment&&) noexcept = default;
        ~TextSegment() = default;

        // length 0 means up to the first NUL; at most kMaxSegmentBytes are
        // kept, cut on a UTF-8 character boundary.
        void setText(const char* text, uint64_t length);
        void setText(const std::string& text);
        // Never null.
        const char* getText() const { return mText ? mText.get() : ""; }
        uint16_t getLength() const { return mLength; }
        bool empty() const { return mLength == 0; }

        SegmentType getType() const { return mType; }
        void setType(SegmentType type) { mType = type; }

        // Null when the segment uses the annotation's default properties.
        const TextProperties* getTextProperties() const { return mTextProperties.get(); }
        void setTextProperties(const TextProperties& properties);
        void clearTextProperties() { mTextProperties.reset(); }

        static float GetFontScaleFactor(SegmentType type) { return type == STD ? 1.0f : 0.63f; }

        int64_t getDiskUsed(const oxBaseStream& stream) const;
        void save(oxBaseStream& stream) const;
        void load(oxBaseStream& stream);

    private:
        std::unique_ptr<char[]> mText;
        std::unique_ptr<TextProperties> mTextProperties;
        uint16_t mLength = 0;
        SegmentType mType = STD;
    };

    using Line = std::vector<TextSegment>;

    oxAnnotationText();
    oxAnnotationText(const oxAnnotationText& other);
    oxAnnotationText& operator=(const oxAnnotationText& other);
    ~oxAnnotationText() override;

    // One line per LF (CR LF and CR count as LF), one plain segment each.
    void setText(const std::string& text);
    // The lines' texts joined with LF.
    void toString(std::string& text) const;
    // Drops empty segments and then empty lines at the chosen ends.
    void trim(bool start, bool end);

    void load(oxBaseStream& stream) override;
    int64_t getDiskUsed(const oxBaseStream& stream) const override;
    void save(oxBaseStream& stream) const override;

    bool saveToVariant(oxVariantMapImpl& map) const override;
    bool loadFromVariant(const oxVariantMapImpl& map, const oxStreamVersion& version,
                         std::vector<std::string>& errors) override;

    TextProperties defaultTextProperties;
    std::vector<Line> lines;

private:
    // The form of the streams older than 6.15, read only.
    void loadPrior_6_15(oxBaseStream& stream);
    int64_t getDiskUsedPrior_6_15(const oxBaseStream& stream) const;
    // Line count, then per line its segment count and segments.
    void loadLines(oxBaseStream& stream);
};

} // namespace ox
