#pragma once

#include "viewer/KydViewerApi.h"

#include "kernel/database/oxDMInstanceId.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <vector>

namespace kyd {

// The clipboard form of tags: one JSON object, a member per tag named like
// it, each an ascending array of instance ids. Any program can put data of
// this type on the clipboard, so reading it trusts nothing: the size, the
// names and every id are checked before an id reaches a view.
class KYD_VIEWER_API TagClipboard {
public:
    static constexpr const char* kMimeType = "application/x-com.3dtrelk:tag";
    static constexpr size_t kMaxTags = 10000;
    static constexpr int kMaxNameBytes = 1024;

    using Tags = std::map<QString, std::vector<oxDMInstanceId>>;

    // Compact JSON, members in byte order of their UTF-8 names.
    static QByteArray encode(const Tags& tags);

    enum class Result {
        Decoded,
        // Not a JSON object, or more tags than kMaxTags.
        NotATagTable,
        // A table, but no tag with a valid name and a known instance.
        NothingValid,
    };
    // Keeps tags named by 1 to kMaxNameBytes bytes of UTF-8 whose value is an array;
    // of each array only the integers from 1 to 2^32 - 1 that known()
    // accepts, ascending and once each. Tags left without an id are dropped.
    static Result decode(const QByteArray& bytes, const std::function<bool(uint32_t)>& known, Tags& out);
};

} // namespace kyd
