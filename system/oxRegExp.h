#pragma once

#include "system/oxSystemApi.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;

namespace ox {

// A regular expression in the ECMAScript syntax callers write ("a/.*",
// "(Sun|Mon) \\d{4}"), matched byte by byte. The matcher keeps its
// backtracking state on the heap and gives up after a bounded amount of work,
// so a hostile subject (keys and texts read from files) can neither overflow
// the stack nor hold a thread for long: a pattern that does not compile, or a
// match that passes the limits, is a failed match with a WARNING record.
// One object is used by one thread at a time.
class OX_SYSTEM_API oxRegExp {
public:
    // Backtracking points one match may start, and how deep they may nest.
    static constexpr unsigned int kMatchLimit = 1000000;
    static constexpr unsigned int kDepthLimit = 100000;
    // Heap for the backtracking state of one match, in KiB.
    static constexpr unsigned int kHeapLimitKiB = 64 * 1024;

    enum CaseSensitivity { CaseInsensitive = 0, CaseSensitive = 1 };
    // What indexIn returns when the pattern does not occur.
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    explicit oxRegExp(std::string_view pattern, bool ignoreCase = false);
    // A search pattern over UTF-8 texts (texts with invalid sequences still
    // match where they are valid). matchLimit counts the backtracking points
    // one match may start, in hundreds of thousands (30 allows three
    // million); minimal makes every quantifier lazy. Compiled to machine code
    // where the platform allows.
    oxRegExp(std::string_view pattern, CaseSensitivity sensitivity, int matchLimit, bool minimal);
    // An independent expression of the same pattern and options, for another
    // thread; copies share only the note that a runaway match was logged.
    oxRegExp(const oxRegExp& other);
    ~oxRegExp();

    oxRegExp& operator=(const oxRegExp&) = delete;

    // False when the pattern did not compile; getError then says why.
    [[nodiscard]] bool isValid() const { return mCode != nullptr; }
    const std::string& getError() const { return mError; }
    const std::string& getPattern() const { return mPattern; }
    // How many matches of this object passed the limits (a copy starts at 0):
    // a caller that matches one pattern over many texts can drop a runaway
    // pattern instead of paying the limit on every text.
    unsigned int getGiveUpCount() const { return mGiveUps; }

    // True when the pattern matches the whole subject. groups, when given,
    // receives the whole match and then each capture group (empty when unset).
    [[nodiscard]] bool matchWhole(std::string_view subject, std::vector<std::string>* groups = nullptr);
    // The offset of the first match starting at or after from, or kNotFound.
    // A match that passes the limits is no match; the first one among an
    // expression and its copies is logged, the others are not, so a search
    // over a million texts writes one record.
    [[nodiscard]] std::size_t indexIn(std::string_view subject, std::size_t from = 0)
    {
        // Plain text is searched here, in the caller's loop: a search visits
        // millions of short texts and a call per text costs as much as the
        // search in it.
        static_assert(kNotFound == std::string_view::npos);
        if (mIsLiteral)
            return from <= subject.size() ? subject.find(mLiteral, from) : kNotFound;
        return indexInPattern(subject, from);
    }

    // The offset of the first match starting at or after from, or kNotFound;
    // groups, when given, receives the whole match and then each capture
    // group (empty when unset), as matchWhole gives them.
    [[nodiscard]] std::size_t searchIn(std::string_view subject, std::size_t from, std::vector<std::string>* groups);

private:
    std::size_t indexInPattern(std::string_view subject, std::size_t from);
    void compile(std::uint32_t options, bool searchPattern);
    void reportGiveUp(std::string_view subject, int result);

    struct Deleter {
        void operator()(pcre2_real_code_8* code) const;
        void operator()(pcre2_real_match_data_8* data) const;
        void operator()(pcre2_real_match_context_8* context) const;
    };

    std::string mPattern;
    std::string mError;
    // The text a search pattern stands for when it has no operator: indexIn
    // then looks for its bytes without the matcher, whose set-up per call
    // costs more than the search in a short text. Caseless patterns keep it
    // folded to lower case (plain ASCII only), and mFoldedAsciiOnly says the
    // byte search holds only for texts without non-ASCII bytes.
    std::string mLiteral;
    bool mIsLiteral = false;
    bool mIsFoldedLiteral = false;
    bool mFoldedAsciiOnly = false;
    // Plain characters every match contains: a text without them is no
    // match, found without the matcher. Empty when unknown.
    std::string mRequired;
    // Compiled to machine code: matched without the interpreter's checks.
    bool mJit = false;
    std::uint32_t mOptions = 0;
    bool mSearchPattern = false;
    unsigned int mMatchLimit = kMatchLimit;
    unsigned int mGiveUps = 0;
    std::shared_ptr<std::atomic<bool>> mGiveUpLogged;
    std::unique_ptr<pcre2_real_code_8, Deleter> mCode;
    std::unique_ptr<pcre2_real_match_data_8, Deleter> mMatchData;
    std::unique_ptr<pcre2_real_match_context_8, Deleter> mMatchContext;
};

} // namespace ox
