/*
 * Reads the whole file into memory, hands it to expat in one call and turns expat's element events
 * into calls on a handler that fills the caller's material info. A ParseState on the stack links
 * the C callbacks to that handler. When the handler refuses an element, the callback sets the
 * stopped flag and halts the parser, and the parse returns false.
 */
#include "drivers/txtdrivers/oxMaterialDriver.h"

#include "drivers/txtdrivers/detail/oxMaterialXmlReaderHandler.h"

#include <expat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

namespace ox {

namespace {

// The callbacks need the parser to halt it. The flag tells a refusal from malformed XML, since
// XML_Parse reports an error for both.
struct ParseState {
    XML_Parser parser;
    impl::oxMaterialXmlReaderHandler handler;
    bool stopped = false;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* state = static_cast<ParseState*>(data);
    std::map<std::string, std::string> values;
    // expat passes names and values in turn, closed by a null: {"name", "a", null} gives one
    // entry, and i = 2 ends the loop.
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
        values.emplace(attributes[i], attributes[i + 1]);
    if (!state->handler.startElement(name, values)) {
        state->stopped = true;
        // XML_FALSE makes the stop final, so XML_Parse returns an error instead of a suspended
        // state.
        XML_StopParser(state->parser, XML_FALSE);
    }
}

void XMLCALL onEnd(void* data, const XML_Char* name)
{
    auto* state = static_cast<ParseState*>(data);
    if (!state->handler.endElement(name)) {
        state->stopped = true;
        XML_StopParser(state->parser, XML_FALSE);
    }
}

} // namespace

oxMaterialDriver::HandleRequestResult oxMaterialDriver::canLoad(const std::string& extension,
                                                                const oxVariantMapImpl&) const
{
    return extension == "xml" ? PREFERRED : CANNOT_HANDLE;
}

oxMaterialDriver::HandleRequestResult oxMaterialDriver::canSave(const std::string&, const oxVariantMapImpl&) const
{
    return CANNOT_HANDLE;
}

bool oxMaterialDriver::parseMaterialInfo(oxMaterialInfo* info, const std::string& fileName) const
{
    if (!info)
        return false;
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(fileName, error);
        std::cout << "Could not find file : " << absolute.string() << "\n"
                  << "KorvaneMaterials XML parser Cannot read file " << fileName << "\n";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    ParseState state{XML_ParserCreate(nullptr), impl::oxMaterialXmlReaderHandler(info)};
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, &onStart, &onEnd);
    const XML_Status status = XML_Parse(state.parser, text.data(), int(text.size()), XML_TRUE);
    bool ok = status == XML_STATUS_OK;
    // Only expat's own errors are printed here, with the position where parsing ended.
    if (!ok && !state.stopped) {
        std::cout << "KorvaneMaterials XML parser, Parse error at line " << XML_GetCurrentLineNumber(state.parser)
                  << "column " << XML_GetCurrentColumnNumber(state.parser) + 1 << " "
                  << XML_ErrorString(XML_GetErrorCode(state.parser));
    }
    if (state.stopped)
        ok = false;
    XML_ParserFree(state.parser);
    return ok;
}

} // namespace ox
