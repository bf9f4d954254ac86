/*
 * Turns named attribute values into Part 21 text and hands it to a device piece by piece.
 * beginWritePart21 resets the state and writes the header up to DATA;, writeEntity adds one
 * instance per call, and endWritePart21 checks the ids and closes the section. The schema decides
 * which values are looked up and in which order. The private helpers only report a failure; the
 * three public steps turn it into the sticky mWriteError. Text sent before a failure stays on the
 * device, so the output of a failed run has to be discarded.
 */
#include "drivers/meshdrivers/step/StepExchangeWriter.h"

#include "drivers/meshdrivers/oxMeshDrivers.h"

#include "system/oxIoDevice.h"
#include "system/oxLog.h"
#include "system/oxSystemUtils.h"

#include <utf8cpp/utf8.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <sstream>

namespace ox::step {

namespace {

void logCritical(const std::string& text)
{
    oxLogObject(oxLogType::CRITICAL, nullptr, oxLog::msInstance, nullptr) << text;
}

const char* const kCrLf = "\r\n";

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

} // namespace

void Part21Writer::clearPart21Writer()
{
    mDevice = nullptr;
    mSchema = nullptr;
    // Ids start at 1, which leaves 0 free to mean no reference: writeValue and writeEntity both
    // refuse it.
    mNextId = 1;
    mStreamedIds.clear();
    // The cached lists come from the old schema, so they must go before another one is set.
    mDefinitions.clear();
    mWriteError = false;
}

bool Part21Writer::fail()
{
    mWriteError = true;
    return false;
}

bool Part21Writer::Utf8ToPart21Encoding(const std::string& in, std::string& out)
{
    // in and out must be different strings, since out is emptied before in is read.
    out.clear();
    auto it = in.begin();
    try {
        while (it != in.end()) {
            const uint32_t c = utf8::next(it, in.end());
            char hex[16];
            if (c == 0x27) {
                out += "''";
            } else if (c == 0x5C) {
                out += "\\\\";
            } else if (c >= 0x20 && c <= 0x7E) {
                out += char(c);
            } else if (c >= 0x10000) {
                std::snprintf(hex, sizeof(hex), "%08X", unsigned(c));
                out += std::string("\\X4\\") + hex + "\\X0\\";
            } else {
                std::snprintf(hex, sizeof(hex), "%04X", unsigned(c));
                out += std::string("\\X2\\") + hex + "\\X0\\";
            }
        }
    } catch (const utf8::exception& error) {
        logCritical(std::string("Utf8ToPart21Encoding, exception ") + error.what());
        return false;
    } catch (...) {
        logCritical("Utf8ToPart21Encoding, unknown exception");
        return false;
    }
    return true;
}

bool Part21Writer::formatDouble(double value, std::string& out)
{
    if (std::isnan(value))
        return false;
    if (std::isinf(value)) {
        // Six digits, rounded to just below the largest double, so the text reads back as a finite
        // number.
        out = value > 0 ? "1.79769E+308" : "-1.79769E+308";
        return true;
    }
    std::ostringstream text;
    // The classic locale keeps the point as decimal mark and adds no digit grouping, whatever the
    // global locale is.
    text.imbue(std::locale::classic());
    // Up to 99 significant digits, trailing zeros dropped: 0.5 stays 0.5, 0.1 becomes
    // 0.1000000000000000055... and 3.0 a bare 3.
    text.precision(99);
    text << std::uppercase << value;
    out = text.str();
    const size_t exponent = out.find('E');
    const size_t mantissaEnd = exponent == std::string::npos ? out.size() : exponent;
    // Without a point a reader would take the number for an integer. It goes at the end, 3 to 3.,
    // or in front of an exponent if there is one.
    if (out.find('.') == std::string::npos || out.find('.') > mantissaEnd)
        out.insert(mantissaEnd, ".");
    return true;
}

bool Part21Writer::writeBytes(const std::string& bytes)
{
    return mDevice && mDevice->writeBytes(bytes.data(), bytes.size()) == bytes.size();
}

bool Part21Writer::beginWritePart21(const std::string& name, const express::ExpressSchema* schema,
                                    oxIoDevice* device)
{
    clearPart21Writer();
    if (!device || !schema) {
        logCritical("Missing output device or schema");
        return fail();
    }
    mDevice = device;
    mSchema = schema;
    const std::string time = oxSystemUtils::GetCurrentTimeAsString("%FT%T", true);
    // Invalid UTF-8 in the name does not stop the file: the part before the bad byte goes into the
    // header.
    std::string encodedName;
    (void)Utf8ToPart21Encoding(name, encodedName);
    const std::string header =
        std::string("ISO-10303-21;") + kCrLf + "HEADER;" + kCrLf + "FILE_DESCRIPTION(('No description'), '2;1');" +
        kCrLf + "FILE_NAME('" + encodedName + "','" + time + "',(''),(''),'KORVANE Part21 Writer v" +
        oxMeshDrivers::Version::GetDescStringMajorMinorReleaseRevisionDate() + "','KORVANE','');" + kCrLf +
        "FILE_SCHEMA(('AUTOMOTIVE_DESIGN','AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF','AUTOMOTIVE_DESIGN { 1 0 "
        "10303 214 1 1 1 }'));" +
        kCrLf + "ENDSEC;" + kCrLf + kCrLf + "DATA;" + kCrLf;
    if (!writeBytes(header)) {
        logCritical("Fail to write header");
        return fail();
    }
    if (!mDevice->good()) {
        logCritical("Output devise is not good");
        return fail();
    }
    return true;
}

// Asks the schema once per distinct vector of names; order counts, so {a, b} and {b, a} are
// separate entries. The pointer stays valid until the next beginWritePart21, as std::map does not
// move its elements when others are added. A failed lookup is not stored. mSchema must not be
// null, which writeEntity checks first.
const express::AttributeLists* Part21Writer::getEntityDefinition(const std::vector<std::string>& names)
{
    auto it = mDefinitions.find(names);
    if (it != mDefinitions.end())
        return &it->second;
    express::AttributeLists lists;
    if (!mSchema->getAttributeList(names, lists))
        return nullptr;
    return &mDefinitions.emplace(names, std::move(lists)).first->second;
}

bool Part21Writer::writeDouble(double value)
{
    std::string text;
    if (!formatDouble(value, text)) {
        logCritical("Invalid real nan: Part 21 has no form for it");
        return false;
    }
    return writeBytes(text);
}

bool Part21Writer::writeUtf8Str(const std::string& text)
{
    std::string encoded;
    if (!Utf8ToPart21Encoding(text, encoded))
        return false;
    return writeBytes(encoded);
}

// For a list it calls itself on the elements: [1, true, "a"] becomes (1,.T.,'a'), and an empty
// list (). Types without a case, such as UNKNOWN and MAP, give false. To get "$" for an optional
// attribute, leave its key out of the map rather than pass an empty variant.
bool Part21Writer::writeValue(const oxVariant& value)
{
    switch (value.getType()) {
    case oxVariant::INTEGER:
        return writeBytes(std::to_string(value.toInteger()));
    case oxVariant::REAL:
        return writeDouble(value.toReal());
    case oxVariant::STRING: {
        std::string encoded;
        if (!Utf8ToPart21Encoding(value.getString(), encoded))
            return false;
        return writeBytes("'" + encoded + "'");
    }
    case oxVariant::BOOL:
        return writeBytes(value.toBool() ? ".T." : ".F.");
    case oxVariant::VEC2D:
    case oxVariant::VEC3D:
    case oxVariant::VEC4D: {
        const int count = value.getType() == oxVariant::VEC2D ? 2 : value.getType() == oxVariant::VEC3D ? 3 : 4;
        const double* components = value.getType() == oxVariant::VEC2D   ? value.getVec2d()
                                   : value.getType() == oxVariant::VEC3D ? value.getVec3d()
                                                                         : value.getVec4d();
        if (!writeBytes("("))
            return false;
        for (int i = 0; i < count; ++i)
            if ((i != 0 && !writeBytes(",")) || !writeDouble(components[i]))
                return false;
        return writeBytes(")");
    }
    case oxVariant::LIST: {
        if (!writeBytes("("))
            return false;
        bool first = true;
        for (const oxVariant& element : value.getList()) {
            if ((!first && !writeBytes(",")) || !writeValue(element))
                return false;
            first = false;
        }
        return writeBytes(")");
    }
    case oxVariant::USERDATA: {
        const auto* data = dynamic_cast<const Part21WriterUserData*>(value.getUserData());
        if (!data) {
            logCritical("Invalid user data");
            return false;
        }
        switch (data->getType()) {
        case Part21WriterUserData::Ref:
            // An id that was handed out will do, written or not, so entities may refer forward.
            // With three ids given out mNextId is 4, and #1 to #3 pass.
            if (data->getRef() == 0 || data->getRef() >= mNextId) {
                logCritical("Invalid ref " + std::to_string(data->getRef()) + " in value");
                return false;
            }
            return writeBytes("#" + std::to_string(data->getRef()));
        case Part21WriterUserData::Enum:
            // Written unescaped, so the text has to be a valid enumeration name already.
            return writeBytes("." + data->getEnumValue() + ".");
        case Part21WriterUserData::DotIdentifier:
            return writeBytes("IDENTIFIER('.')");
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

bool Part21Writer::writeEntity(const std::vector<std::string>& names, const oxVariantMapImpl& values,
                               const Part21WriterUserData& id)
{
    if (mWriteError)
        return false;
    if (!mDevice || !mSchema) {
        logCritical("Missing output device or schema");
        return fail();
    }
    const express::AttributeLists* lists = getEntityDefinition(names);
    // The lists are keyed by entity name, so a name given twice yields fewer lists than names and
    // fails here.
    if (!lists || lists->size() < names.size())
        return fail();
    if (id.getType() != Part21WriterUserData::Ref || id.getRef() == 0 || id.getRef() >= mNextId) {
        logCritical("Invalid entity id " + std::to_string(id.getRef()));
        return fail();
    }
    // insert reports false for an id already in the set; a second instance with that number would
    // make references to it ambiguous.
    if (!mStreamedIds.insert(id.getRef()).second) {
        logCritical("Entity " + std::to_string(id.getRef()) + " was already streamed");
        return fail();
    }
    // One entity is written as #5=A(...);, several as #5=(A(...)B(...));. The partial entities
    // come out sorted by name because AttributeLists is a std::map, and Part 21 asks for that
    // order.
    const bool complex = lists->size() > 1;
    if (!writeBytes("#" + std::to_string(id.getRef()) + "=") || (complex && !writeBytes("(")))
        return fail();
    for (const auto& [entity, attributes] : *lists) {
        if (!writeUtf8Str(entity) || !writeBytes("("))
            return fail();
        bool first = true;
        for (const express::Attribute& attribute : attributes) {
            // A skipped attribute takes no place at all, so it must not touch first, or a stray
            // comma would follow.
            if (attribute.isSkipped)
                continue;
            if (!first && !writeBytes(","))
                return fail();
            first = false;
            if (attribute.writeAsDerived) {
                if (!writeBytes("*"))
                    return fail();
                continue;
            }
            // Values are found by attribute name alone: partial entities that share a name share
            // the value, and keys that no attribute asks for are ignored without a message.
            const auto value = values.find(attribute.name);
            if (value != values.end()) {
                if (!writeValue(value->second))
                    return fail();
            } else if (attribute.isOptional) {
                if (!writeBytes("$"))
                    return fail();
            } else {
                logCritical("Missing value for attribute '" + attribute.name + "' while writing entity '[" +
                            joined(names) + "]'");
                return fail();
            }
        }
        if (!writeBytes(")"))
            return fail();
    }
    if ((complex && !writeBytes(")")) || !writeBytes(std::string(";") + kCrLf))
        return fail();
    return true;
}

bool Part21Writer::endWritePart21()
{
    if (mWriteError)
        return false;
    if (!mDevice || !mSchema) {
        logCritical("Missing output device or schema");
        return fail();
    }
    // Ids run from 1 without gaps and the set holds each written one once, so equal counts prove
    // that none is missing: three ids give mNextId 4 and a set of 3. A file without entities
    // passes as 0 + 1 = 1.
    if (mStreamedIds.size() + 1 != mNextId) {
        logCritical("Entities were not streamed");
        return fail();
    }
    if (!writeBytes(std::string("ENDSEC;") + kCrLf + "END-ISO-10303-21;" + kCrLf)) {
        logCritical("Fail to write footer");
        return fail();
    }
    if (!mDevice->good()) {
        logCritical("Output devise is not good");
        return fail();
    }
    return true;
}

} // namespace ox::step
