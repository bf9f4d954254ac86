#include "system/oxRegExp.h"

#include "system/oxLog.h"

#include "system/detail/oxRegExpLiteral.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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

namespace {

// What ECMAScript patterns mean: "." stops at CR and LF, "$" only at the very
// end, "[]" and "[^]" are empty and full classes, a reference to an unset
// group matches the empty text, \uhhhh and \xhh name characters.
constexpr std::uint32_t kEcmaOptions = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                                       PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;

// Match data is written at every match. Copies of one expression are made
// one after the other for the workers of a search, on one thread, and their
// match data would lie side by side: each block gets cache lines of its own,
// or each worker's matches would keep taking the line back from its
// neighbour's.
void* allocateOwnLines(PCRE2_SIZE size, void*)
{
    constexpr std::size_t kLine = 64;
    return std::aligned_alloc(kLine, (size + kLine - 1) / kLine * kLine);
}

void freeOwnLines(void* block, void*)
{
    std::free(block);
}

pcre2_general_context* ownLinesContext()
{
    // Made once and kept: every match data block refers to it until freed.
    static pcre2_general_context* const context = pcre2_general_context_create(allocateOwnLines, freeOwnLines, nullptr);
    return context;
}

} // namespace

oxRegExp::oxRegExp(std::string_view pattern, bool ignoreCase)
    : mPattern(pattern), mGiveUpLogged(std::make_shared<std::atomic<bool>>(false))
{
    compile(kEcmaOptions | (ignoreCase ? PCRE2_CASELESS : 0u), false);
}

oxRegExp::oxRegExp(std::string_view pattern, CaseSensitivity sensitivity, int matchLimit, bool minimal)
    : mPattern(pattern), mGiveUpLogged(std::make_shared<std::atomic<bool>>(false))
{
    // Metadata texts are UTF-8 but not always valid; an invalid sequence must
    // not turn the whole text into a failed match.
    std::uint32_t options = kEcmaOptions | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (sensitivity == CaseInsensitive)
        options |= PCRE2_CASELESS;
    if (minimal)
        options |= PCRE2_UNGREEDY;
    if (matchLimit > 0)
        mMatchLimit = static_cast<unsigned int>(std::min(matchLimit, 1000)) * 100000u;
    compile(options, true);
}

oxRegExp::oxRegExp(const oxRegExp& other)
    : mPattern(other.mPattern), mMatchLimit(other.mMatchLimit), mGiveUpLogged(other.mGiveUpLogged)
{
    compile(other.mOptions, other.mSearchPattern);
}

void oxRegExp::compile(std::uint32_t options, bool searchPattern)
{
    mOptions = options;
    mSearchPattern = searchPattern;
    // Shortcuts hold only for an expression that compiled.
    mIsLiteral = false;
    mIsFoldedLiteral = false;
    mFoldedAsciiOnly = false;
    mLiteral.clear();
    mRequired.clear();
    mJit = false;
    pcre2_compile_context* compileContext = pcre2_compile_context_create(nullptr);
    if (compileContext)
        pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANYCRLF);

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    mCode.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(mPattern.data()), mPattern.size(), options, &errorCode,
                              &errorOffset, compileContext));
    pcre2_compile_context_free(compileContext);
    if (mCode) {
        mMatchData.reset(pcre2_match_data_create_from_pattern(mCode.get(), ownLinesContext()));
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
    pcre2_set_match_limit(mMatchContext.get(), mMatchLimit);
    pcre2_set_depth_limit(mMatchContext.get(), kDepthLimit);
    pcre2_set_heap_limit(mMatchContext.get(), kHeapLimitKiB);
    // A valid UTF-8 literal starts on a character and a byte search finds it
    // exactly where the matcher would, invalid sequences around it included.
    // Caseless patterns fold beyond ASCII: only plain ASCII ones take the
    // folded search.
    if ((options & PCRE2_CASELESS) == 0)
        mIsLiteral = detail::literalOf(mPattern, mLiteral);
    else
        mIsFoldedLiteral = detail::foldedLiteralOf(mPattern, mLiteral, mFoldedAsciiOnly);
    if (!mIsLiteral && !mIsFoldedLiteral)
        mLiteral.clear();
    if (!mIsLiteral && (options & PCRE2_CASELESS) == 0)
        mRequired = detail::requiredLiteralOf(mPattern);
    // Search patterns run over every text of a model. Machine code keeps the
    // match limit; where it is not available the interpreter matches the same.
    if (searchPattern && !mIsLiteral)
        mJit = pcre2_jit_compile(mCode.get(), PCRE2_JIT_COMPLETE) == 0;
}

void oxRegExp::reportGiveUp(std::string_view subject, int result)
{
    // Read first: a runaway pattern gives up on text after text, and writing
    // the flag each time would pass its line from worker to worker.
    if (!mGiveUpLogged->load(std::memory_order_relaxed) && !mGiveUpLogged->exchange(true))
        oxLogObject(oxLogType::WARNING, nullptr, oxLog::msInstance, nullptr)
            << "Regular expression \"" << mPattern << "\" gave up on a text of " << subject.size()
            << " bytes: " << errorText(result);
}

std::size_t oxRegExp::indexInPattern(std::string_view subject, std::size_t from)
{
    if (!mCode || from > subject.size())
        return kNotFound;
    if (mIsFoldedLiteral && !(mFoldedAsciiOnly && detail::hasNonAscii(subject))) {
        const std::size_t at = detail::findFoldedAscii(subject, mLiteral, from);
        return at == std::string_view::npos ? kNotFound : at;
    }
    if (!mRequired.empty() && subject.find(mRequired, from) == std::string_view::npos)
        return kNotFound;
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const int result =
        mJit ? pcre2_jit_match(mCode.get(), bytes, subject.size(), from, 0, mMatchData.get(), mMatchContext.get())
             : pcre2_match(mCode.get(), bytes, subject.size(), from, 0, mMatchData.get(), mMatchContext.get());
    if (result == PCRE2_ERROR_NOMATCH)
        return kNotFound;
    if (result < 0) {
        ++mGiveUps;
        reportGiveUp(subject, result);
        return kNotFound;
    }
    return pcre2_get_ovector_pointer(mMatchData.get())[0];
}

oxRegExp::~oxRegExp() = default;

std::size_t oxRegExp::searchIn(std::string_view subject, std::size_t from, std::vector<std::string>* groups)
{
    if (groups)
        groups->clear();
    if (!mCode || from > subject.size())
        return kNotFound;
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const int result =
        mJit ? pcre2_jit_match(mCode.get(), bytes, subject.size(), from, 0, mMatchData.get(), mMatchContext.get())
             : pcre2_match(mCode.get(), bytes, subject.size(), from, 0, mMatchData.get(), mMatchContext.get());
    if (result == PCRE2_ERROR_NOMATCH)
        return kNotFound;
    if (result < 0) {
        reportGiveUp(subject, result);
        return kNotFound;
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(mMatchData.get());
    if (groups) {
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
    return vector[0];
}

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
        ++mGiveUps;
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
