#include "detect_arguments.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One of detect's lists: the option's own when given, else the default.
std::vector<std::uint8_t> ChoiceList(const std::string& text,
                                     Parsed<std::vector<std::uint8_t>> (*parse)(std::string_view),
                                     const std::vector<std::uint8_t>& otherwise) {
    if (text.empty()) {
        return otherwise;
    }
    const auto parsed = parse(text);
    if (!parsed) {
        Usage(parsed.error);
    }
    return *parsed.value;
}

}  // namespace

DetectRequest DetectRequestFrom(const Arguments& arguments) {
    if (arguments.words.size() != 2) {
        Usage("detect takes one PORT, such as COM1 or /dev/ttyUSB0");
    }
    if (arguments.hex) {
        Usage("--hex belongs to the read and poll commands");
    }
    DetectRequest request;
    request.port = arguments.words[1];
    request.folder = arguments.folder;
    request.driver = arguments.driver;
    request.all = arguments.all;
    request.json = arguments.json;
    request.verbose = arguments.verbose;
    const DetectChoices defaults = DefaultChoices();
    DetectChoices& choices = request.choices;
    choices.baudCodes = ChoiceList(arguments.bauds, ParseBaudList, defaults.baudCodes);
    choices.parities = ChoiceList(arguments.parities, ParseParityList, defaults.parities);
    choices.checks = ChoiceList(arguments.checks, ParseCheckList, defaults.checks);
    choices.nodes = ChoiceList(arguments.nodes, ParseNodeList, defaults.nodes);
    choices.families = ChoiceList(arguments.families, ParseFamilyList, defaults.families);
    if (IsComPortName(request.port)) {
        if (const auto number = ParseComPortNumber(request.port); !number) {
            Usage(number.error);
        }
    }
    return request;
}
