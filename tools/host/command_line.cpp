/*
 * Sorts the host program's arguments into options and a command, and reads decimal numbers. The
 * arguments are walked once: a known option sets its field, the last one winning when repeated,
 * and anything else joins the command in order, unknown options included. Bad input is reported
 * through the results, not by exceptions.
 */
#include "command_line.h"

#include <charconv>

namespace vireo_host {

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments,
                                    std::string& problem) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded) {
            options.command.push_back(argument);
            continue;
        }
        // "--library PATH" and "--library=PATH" alike.
        const auto equals = argument.find('=');
        // Without an equals sign this is the whole argument. Only the first sign splits:
        // "--library=a=b" has the value "a=b".
        const std::string name = argument.substr(0, equals);
        // Flags are compared with the whole argument, so "--quiet=1" is no flag and goes to the
        // command.
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--quiet") {
            options.quiet = true;
        } else if (name == "--library" || name == "--scenario" || name == "--messages") {
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is the value whatever it looks like, even "--", and the loop
                // then skips it.
                value = arguments[++i];
            } else {
                problem = name + " needs a value";
                return std::nullopt;
            }
            if (value.empty()) {
                // An empty path would quietly fall back to the default, the opposite of asking.
                problem = name + " needs a value, got an empty one";
                return std::nullopt;
            }
            if (name == "--messages" && value != "utf8" && value != "raw" && value != "en") {
                problem = "--messages takes utf8, raw or en, got \"" + value + "\"";
                return std::nullopt;
            }
            (name == "--library"    ? options.library
             : name == "--scenario" ? options.scenario
                                    : options.messages) = value;
        } else {
            options.command.push_back(argument);
        }
    }
    return options;
}

// `value` is written only when the result is kRead. Reading into a wider type first lets
// "3000000000" be told as out of range.
NumberReading ReadInt32(const std::string& text, std::int32_t& value) {
    long long wide = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, wide, 10);
    // On overflow from_chars still passes over all the digits, so a far too long number is out of
    // range, but with an "x" after it is not a number.
    if (text.empty() || stop != end ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        return NumberReading::kNotANumber;
    }
    if (error == std::errc::result_out_of_range || wide < INT32_MIN || wide > INT32_MAX) {
        return NumberReading::kOutOfRange;
    }
    value = static_cast<std::int32_t>(wide);
    return NumberReading::kRead;
}

}  // namespace vireo_host
