#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Byte-level shortcuts of the regular expressions: search patterns run over
// every metadata text of a model, most texts are a few bytes long, and the
// matcher's set-up per call costs more than the search itself.
namespace ox::detail {

// The bytes a pattern matches when it holds no operator: its own, with a
// backslash before ASCII punctuation dropped. False for anything else.
bool literalOf(std::string_view pattern, std::string& literal);

// The longest run of plain characters that every match of the pattern
// contains, or empty when none is known. The scan is conservative: it gives
// up (empty) on anything whose meaning it does not fully follow, such as
// alternatives, option settings, escapes that take arguments and classes
// with bracketed items. Valid for case-sensitive patterns only.
std::string requiredLiteralOf(std::string_view pattern);

// The pattern folded to ASCII lower case when it is plain ASCII text whose
// caseless matches are exactly its ASCII-caseless occurrences; false
// otherwise. Unicode folding maps the Kelvin sign to k and the long s to s,
// so needles with those letters qualify only for texts without non-ASCII
// bytes (asciiOnly is then set).
bool foldedLiteralOf(std::string_view pattern, std::string& folded, bool& asciiOnly);

// The first occurrence of the folded needle in subject at or after from, the
// ASCII letters of subject compared in lower case, or npos.
std::size_t findFoldedAscii(std::string_view subject, std::string_view foldedNeedle, std::size_t from);

// Whether subject holds a byte of 0x80 or above.
bool hasNonAscii(std::string_view subject);

} // namespace ox::detail
