/*
 * Turns a shader text with its own directives into plain GLSL. The defines are put in front, then
 * include lines give way to file contents and #replace lines are applied, pass after pass, until a
 * pass meets no well-formed directive; last, the version line moves to the top. All work is done
 * on a copy that is written back only at the end, so an abandoned expansion leaves the caller's
 * text as it was. The include names gathered up to that point stay recorded in the shader.
 */
#include "rendering/shading/oxShader.h"

#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxTextFileManager.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <vector>

namespace ox {

namespace {

// Takes its text by value, so the raw line stays intact for the caller, which searches the working
// text for it.
std::string trimmed(std::string text)
{
    return oxStringUtils::trim(text);
}

// A directive is recognised on the trimmed line, which must be at least 8
// characters long and begin with the directive word.
bool isDirective(const std::string& trimmedLine, const char* word)
{
    // Both directive words have 8 characters, so a shorter line can hold neither.
    return trimmedLine.size() >= 8 && trimmedLine.compare(0, std::char_traits<char>::length(word), word) == 0;
}

// Answers false without an I/O manager, which preprocess handles like a file that cannot be read.
bool readShaderFile(const std::string& path, std::string& text)
{
    if (!oxIoManager::msInstance)
        return false;
    return oxIoManager::get().getTextFileManager().readTextFile(text, path);
}

void warn(const std::string& text)
{
    oxLogObject(oxLogType::WARNING, "gl", oxLog::msInstance, nullptr) << text;
}

// Only logs: the caller has to return by itself to abandon the expansion.
void fail(const std::string& text)
{
    oxLogObject(oxLogType::CRITICAL, "gl", oxLog::msInstance, nullptr) << text;
}

// The files an include line was brought in by, outermost first, each once.
using IncludeStack = std::vector<std::string>;

void addToStack(IncludeStack& stack, const std::string& path)
{
    if (std::find(stack.begin(), stack.end(), path) == stack.end())
        stack.push_back(path);
}

// Spells out a cycle for the log: the stack {a, b} with last a gives "a -> b -> a".
std::string joinStack(const IncludeStack& stack, const std::string& last)
{
    std::string joined;
    for (const std::string& path : stack)
        joined += path + " -> ";
    return joined + last;
}

} // namespace

// GLSL wants #version ahead of all but blanks and comments, yet defines and included text may have
// landed before it. "#define A\n#version 330\nmain" becomes "#version 330\n#define A\n\nmain".
// Only the first match is moved, and a text without one still gains an empty first line.
void oxShader::checkVersionString(std::string& text)
{
    std::string versionLine;
    const std::size_t start = text.find("#version");
    if (start != std::string::npos) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        versionLine = text.substr(start, end - start);
        // The line break stays behind as an empty line.
        text.erase(start, end - start);
    }
    text = versionLine + "\n" + text;
}

// The include names go to this shader and, when given, to targetShader as well; only this shader's
// set is emptied first. sourceName serves the messages alone.
void oxShader::preprocess(std::string& text, const std::list<std::string>* defines, const std::string& basePath,
                          oxShader* targetShader, const std::string& sourceName)
{
    // An empty text returns before the include set is cleared, so the names of an earlier call
    // survive.
    if (text.empty())
        return;
    const std::string& source = sourceName.empty() ? mShaderName : sourceName;
    mIncludeFiles.clear();
    std::string working = text;
    // Each define goes in front of the previous ones, so the list {A, B} yields B's line above
    // A's.
    if (defines)
        for (const std::string& define : *defines)
            working = "#define " + define + "\n" + working;

    // A malformed directive stays in place and is reported once; it does not
    // start another pass, where it would be met again, unchanged, forever.
    std::set<std::string> reported;
    auto reportMalformed = [&](const std::string& line) {
        if (reported.insert(line).second)
            warn("Malformed shader directive left in place in '" + source + "': " + line);
    };

    // Each include line met in an included text remembers the files it came
    // through; one naming any of them would bring itself in again for ever.
    // Lines of the caller's text came through none. A line met in several
    // places remembers them all: one cyclic place is enough, as every
    // occurrence of a line is expanded at once.
    std::map<std::string, IncludeStack> stacks;
    // Checked after each replacement, so the copy may pass the limit by one expansion before the
    // work stops.
    auto tooLarge = [&](const std::string& where) {
        if (working.size() <= kMaxExpandedSize)
            return false;
        fail("Shader text '" + source + "' grows past " + std::to_string(kMaxExpandedSize) +
             " bytes while its directives are expanded (at " + where + "): it is left unexpanded");
        return true;
    };

    bool metDirective = true;
    // The closing pass that finds nothing counts too: includes nested three deep take passes 0 to
    // 2, and pass 3 ends the loop.
    for (int pass = 0; metDirective; ++pass) {
        // Cycles of includes are caught by their stack; this only ends a text
        // whose #replace lines keep bringing back include lines.
        if (pass == kMaxExpansionPasses) {
            fail("Shader text '" + source + "' still has directives after " + std::to_string(pass) +
                 " expansion passes: it is left unexpanded");
            return;
        }
        metDirective = false;
        // The lines are a snapshot, since the working text changes during the pass. Directives
        // inside freshly included text are therefore met in the next pass.
        const std::vector<std::string> lines = oxStringUtils::Split(std::string(working), '\n');
        // Every occurrence of a directive line is handled at its first
        // meeting; meeting it again in the same pass would only rescan the text.
        std::set<std::string> handled;
        for (const std::string& line : lines) {
            const std::string trimmedLine = trimmed(line);
            if ((isDirective(trimmedLine, "#include") || isDirective(trimmedLine, "#replace")) &&
                !handled.insert(line).second)
                continue;
            if (isDirective(trimmedLine, "#include")) {
                std::vector<std::string> pieces;
                std::size_t pos = 0;
                // Cuts the line at its quotes: #include "a.glsl" REPLACE(x,y) gives the pieces
                // '#include ', 'a.glsl' and ' REPLACE(x,y)'. The second is the file name; the
                // arguments are read from the third.
                while (pos <= line.size()) {
                    std::size_t quote = line.find('"', pos);
                    if (quote == std::string::npos) {
                        if (pos < line.size())
                            pieces.push_back(line.substr(pos));
                        break;
                    }
                    pieces.push_back(line.substr(pos, quote - pos));
                    pos = quote + 1;
                }
                if (pieces.size() < 2) {
                    reportMalformed(line);
                    continue;
                }
                metDirective = true;
                std::string includeName = trimmed(pieces[1]);
                oxStringUtils::replace(includeName, "\\", "/");
                std::string path = basePath + includeName;
                const std::vector<std::string> arguments =
                    pieces.size() > 2 ? oxStringUtils::Split(pieces[2], ')') : std::vector<std::string>();
                // The name as written is recorded, even when DEFAULTSHADER below picks another
                // file to read.
                mIncludeFiles.insert(includeName);
                if (targetShader)
                    targetShader->mIncludeFiles.insert(includeName);
                // DEFAULTSHADER("b.glsl") makes b.glsl the file that is read. Its quoted name was
                // cut off with the pieces, so it is taken from the whole line. This has to come
                // before the cycle check, which compares the path really opened.
                for (const std::string& argument : arguments) {
                    if (trimmed(argument.substr(0, argument.find('('))) != "DEFAULTSHADER")
                        continue;
                    const std::size_t open = line.find("DEFAULTSHADER(");
                    const std::size_t close = line.find(')', open);
                    if (open == std::string::npos || close == std::string::npos)
                        continue;
                    const std::size_t first = open + std::char_traits<char>::length("DEFAULTSHADER(");
                    std::string substitute = line.substr(first, close - first);
                    // Without its quotes.
                    substitute = substitute.size() >= 2 ? substitute.substr(1, substitute.size() - 2) : std::string();
                    path = basePath + substitute;
                }
                IncludeStack stack;
                if (auto known = stacks.find(line); known != stacks.end())
                    stack = known->second;
                // Say a includes b and b includes a. The line in a remembers {a}, the line in b
                // remembers {a, b}, and when that one is met its path a is already in its stack.
                if (std::find(stack.begin(), stack.end(), path) != stack.end()) {
                    fail("Shader include cycle in '" + source + "': " + joinStack(stack, path) +
                         "; the text is left unexpanded");
                    return;
                }
                std::string fileText;
                if (!readShaderFile(path, fileText)) {
                    std::cout << "could not open " << includeName << "\n";
                    return;
                }
                // Drops everything from the first null character on, so that none ends up in the
                // middle of the shader text.
                fileText.resize(std::char_traits<char>::length(fileText.c_str()));
                // REPLACE(x,y) changes only the text of this one file. It runs before the include
                // lines are recorded below, so that they are recorded as they will stand in the
                // working text.
                for (const std::string& argument : arguments) {
                    const std::size_t open = argument.find('(');
                    if (trimmed(argument.substr(0, open)) != "REPLACE" || open == std::string::npos)
                        continue;
                    const std::vector<std::string> parts = oxStringUtils::Split(argument.substr(open + 1), ',');
                    std::string from = parts.size() > 0 ? parts[0] : std::string();
                    std::string to = parts.size() > 1 ? parts[1] : std::string();
                    oxStringUtils::replace(from, "\"", "");
                    oxStringUtils::replace(to, "\"", "");
                    oxStringUtils::replace(to, ")", "");
                    oxStringUtils::replace(fileText, trimmed(from), trimmed(to));
                }
                // From here the stack includes the file just read, so a file that includes itself
                // is caught as well.
                stack.push_back(path);
                for (const std::string& included : oxStringUtils::Split(fileText, '\n'))
                    if (isDirective(trimmed(included), "#include")) {
                        IncludeStack& known = stacks[included];
                        for (const std::string& file : stack)
                            addToStack(known, file);
                    }
                oxStringUtils::replace(working, line, fileText);
                if (tooLarge("include \"" + includeName + "\""))
                    return;
            } else if (isDirective(trimmedLine, "#replace")) {
                // The name ends at the first comma and the value at the last parenthesis, so the
                // value may hold both: #replace(N, vec2(1,2)) sets N to vec2(1,2).
                const std::size_t open = line.find('(');
                const std::size_t close = line.rfind(')');
                const std::size_t comma = open == std::string::npos ? std::string::npos : line.find(',', open);
                if (open == std::string::npos || close == std::string::npos || close < open ||
                    comma == std::string::npos || comma > close) {
                    reportMalformed(line);
                    continue;
                }
                metDirective = true;
                const std::string name = trimmed(line.substr(open + 1, comma - open - 1));
                const std::string value = trimmed(line.substr(comma + 1, close - comma - 1));
                // The directive goes first: replacing the name beforehand would rewrite the
                // directive itself, and its line would no longer be found.
                oxStringUtils::replace(working, line, "");
                oxStringUtils::replace(working, name, value);
                // Include lines the replacement rewrote keep where they came from.
                if (!name.empty()) {
                    // Stacks are looked up by the exact line, so the keys must follow the
                    // rewritten text or a cycle would go unnoticed. Two lines that become equal
                    // merge their stacks.
                    std::map<std::string, IncludeStack> renamed;
                    for (auto& [known, stack] : stacks) {
                        std::string rewritten = known;
                        oxStringUtils::replace(rewritten, name, value);
                        IncludeStack& target = renamed[rewritten];
                        for (const std::string& file : stack)
                            addToStack(target, file);
                    }
                    stacks = std::move(renamed);
                }
                if (tooLarge("#replace of " + name))
                    return;
            }
        }
    }
    // Comes last so that nothing can be put above the version line any more.
    checkVersionString(working);
    text = working;
}

} // namespace ox
