/*
 * Converts tags to JSON bytes and back: encode writes what it is given, while decode filters entry
 * by entry, so one bad name or id does not cost the rest of the table.
 */
#include "viewer/scenetree/TagClipboard.h"

#include "json/Json2Variant.h"

#include "system/oxVariant.h"

#include <algorithm>
#include <string>

namespace kyd {

QByteArray TagClipboard::encode(const Tags& tags)
{
    ox::oxVariant::oxVariantMapImpl map;
    for (const auto& [name, ids] : tags) {
        ox::oxVariant::oxVariantListImpl list;
        // Widening to 64 bits keeps ids above 2^31 - 1 positive.
        for (const oxDMInstanceId id : ids)
            list.push_back(ox::oxVariant(int64_t(id.id)));
        map.editValue(name.toStdString()) = ox::oxVariant(list);
    }
    std::string text;
    // A failed conversion gives empty bytes, which decode reports as NotATagTable.
    if (!ox::json::Json2Variant::Convert(map, text, false))
        return QByteArray();
    return QByteArray(text.data(), int(text.size()));
}

TagClipboard::Result TagClipboard::decode(const QByteArray& bytes, const std::function<bool(uint32_t)>& known,
                                          Tags& out)
{
    // Cleared first, so a refused table leaves no old tags behind.
    out.clear();
    ox::oxVariant::oxVariantMapImpl map;
    if (bytes.isEmpty() || !ox::json::Json2Variant::Convert(bytes.constData(), size_t(bytes.size()), map))
        return Result::NotATagTable;
    if (map.size() > kMaxTags)
        return Result::NotATagTable;
    for (const auto& [key, value] : map) {
        if (key.empty() || key.size() > size_t(kMaxNameBytes) || value.getType() != ox::oxVariant::LIST)
            continue;
        // A name is kept only as it was written: bytes that are not UTF-8
        // would turn into other characters, and two such names into one.
        const QString name = QString::fromUtf8(key.data(), int(key.size()));
        // For example, a lone byte 0xFF decodes to U+FFFD, which encodes back to three bytes and
        // so differs.
        if (name.toUtf8() != QByteArray::fromRawData(key.data(), int(key.size())))
            continue;
        std::vector<oxDMInstanceId> ids;
        for (const ox::oxVariant& element : value.toList()) {
            if (element.getType() != ox::oxVariant::INTEGER)
                continue;
            const int64_t number = element.toInteger();
            // The range is tested before the cast, which would turn 4294967297 into 1.
            if (number < 1 || number > int64_t(UINT32_MAX) || !known(uint32_t(number)))
                continue;
            ids.push_back(oxDMInstanceId(uint32_t(number)));
        }
        // If 3 and 5 are known, the array 5, 3, 0, 5 ends up as 3, 5.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (!ids.empty())
            out.emplace(name, std::move(ids));
    }
    return out.empty() ? Result::NothingValid : Result::Decoded;
}

} // namespace kyd
