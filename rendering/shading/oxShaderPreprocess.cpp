#include "rendering/shading/oxShader.h"

#include "scenegraph/io/oxIoManager.h"
#include "scenegraph/io/oxTextFileManager.h"
#include "system/oxLog.h"
#include "system/oxStringUtils.h"

#include <iostream>

namespace ox {

namespace {

std::string trimmed(std::string text)
{
    return oxStringUtils::trim(text);
}

// A directive is recognised on the trimmed line, which must be at least 8
// characters long and begin with the directive word.
bool isDirective(const std::string& trimmedLine, const char* word)
{
    return trimmedLine.size() >= 8 && trimmedLine.compare(0, std::char_traits<char>::length(word), word) == 0;
}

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

} // namespace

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

void oxShader::preprocess(std::string& text, const std::list<std::string>* defines, const std::string& basePath,
                          oxShader* targetShader, const std::string& sourceName)
{
    if (text.empty())
        return;
    const std::string& source = sourceName.empty() ? mShaderName : sourceName;
    mIncludeFiles.clear();
    std::string working = text;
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

    std::string lastInclude;
    bool metDirective = true;
    for (int pass = 0; metDirective; ++pass) {
        // A file that includes itself twice doubles the text at every pass.
        if (pass == kMaxExpansionPasses || working.size() > kMaxExpandedSize) {
            // Only a self-include or an include cycle keeps bringing in new
            // directives: stop and hand the text back untouched, as for an
            // unreadable include.
            warn("Shader include expansion stopped after " + std::to_string(pass) + " passes in '" +
                 source + "' at include \"" + lastInclude + "\" (an include cycle)");
            return;
        }
        metDirective = false;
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
                mIncludeFiles.insert(includeName);
                if (targetShader)
                    targetShader->mIncludeFiles.insert(includeName);
                lastInclude = includeName;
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
                std::string fileText;
                if (!readShaderFile(path, fileText)) {
                    std::cout << "could not open " << includeName << "\n";
                    return;
                }
                fileText.resize(std::char_traits<char>::length(fileText.c_str()));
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
                oxStringUtils::replace(working, line, fileText);
            } else if (isDirective(trimmedLine, "#replace")) {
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
                oxStringUtils::replace(working, line, "");
                oxStringUtils::replace(working, name, value);
            }
        }
    }
    checkVersionString(working);
    text = working;
}

} // namespace ox
