#include "system/oxRegExp.h"

#include "system/oxLog.h"

#include <cstdint>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace ox {

namespace {

std::string errorText(int code)
{
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof(buffer)) < 0)
        return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

} // namespace

void oxRegExp::Deleter::operator()(pcre2_real_code_8* code) const
{
    pcre2_code_free(code);
}

void oxRegExp::Deleter::operator()(pcre2_real_match_data_8* data) const
{
    pcre2_match_data_free(data);
}

void oxRegExp::Deleter::operator()(pcre2_real_match_context_8* context) const
{
    pcre2_match_context_free(context);
}

oxRegExp::oxRegExp(std::string_view pattern, bool ignoreCase) : mPattern(pattern)
{
    // What ECMAScript patterns mean: "." stops at CR and LF, "$" only at the
    // very end, "[]" and "[^]" are empty and full classes, a reference to an
    // unset group matches the empty text, \uhhhh and \xhh name characters.
    std::uint32_t options = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                            PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
    if (ignoreCase)
        options |= PCRE2_CASELESS;
    pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
    if (compileContext)
        pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANYCRLF);

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    mCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(mPattern.data()), mPattern.size(), options, &errorCode,
                              &errorOffset, compileContext));
    pcre2_compile_context_free(compileContext);
    if (mCode) {
        mMatchData.reset(pcre2_match_data_create_from_pattern(mCode.get(), nullptr));
        mMatchContext.reset(pcre2_match_context_create(nullptr));
    }
    if (!mCode || !mMatchData || !mMatchContext) {
        mError =
            mCode ? std::string("out of memory") : errorText(errorCode) + " at offset " + std::to_string(errorOffset);
        mCode.reset();
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Invalid regular expression \"" << mPattern << "\": " << mError;
        return;
    }
    pcre2_set_match_limit(mMatchContext.get(), kMatchLimit);
    pcre2_set_depth_limit(mMatchContext.get(), kDepthLimit);
    pcre2_set_heap_limit(mMatchContext.get(), kHeapLimitKiB);
}

oxRegExp::~oxRegExp() = default;

bool oxRegExp::matchWhole(std::string_view subject, std::vector<std::string>* groups)
{
    if (groups)
        groups->clear();
    if (!mCode)
        return false;
    const int result = pcre2_match(mCode.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                                   PCRE2_ANCHORED | PCRE2_ENDANCHORED, mMatchData.get(), mMatchContext.get());
    if (result == PCRE2_ERROR_NOMATCH)
        return false;
    if (result < 0) {
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Regular expression \"" << mPattern << "\" gave up on a text of " << subject.size()
            << " bytes: " << errorText(result);
        return false;
    }
    if (groups) {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(mMatchData.get());
        const std::uint32_t count = pcre2_get_ovector_count(mMatchData.get());
        for (std::uint32_t i = 0; i < count; ++i) {
            const PCRE2_SIZE begin = vector[2 * i];
            const PCRE2_SIZE end = vector[2 * i + 1];
            if (begin == PCRE2_UNSET || end < begin)
                groups->emplace_back();
            else
                groups->emplace_back(subject.substr(begin, end - begin));
        }
    }
    return true;
}

} // namespace ox
