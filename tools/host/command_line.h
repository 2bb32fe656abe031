// The host program's command line: options may stand anywhere, "--" ends them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vireo_host {

struct Options {
    std::optional<std::string> library;
    std::optional<std::string> scenario;
    std::optional<std::string> messages;  // how the library's standard error lines are shown
    bool version = false;
    bool quiet = false;                // no status line while a scan runs
    std::vector<std::string> command;  // the command and its arguments
};

// The options, or nothing with `problem` saying what is wrong.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments,
                                    std::string& problem);

enum class NumberReading { kRead, kNotANumber, kOutOfRange };

// A signed 32-bit whole number in decimal, the whole text.
NumberReading ReadInt32(const std::string& text, std::int32_t& value);

}  // namespace vireo_host
