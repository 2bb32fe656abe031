/*
 * Translates console lines by matching them against the patterns of a table and carrying their
 * variable parts over. RelayedText decodes the bytes to UTF-8 and, in English mode, has
 * EnglishLines take them line by line; for each, EnglishLine finds the first row that Match
 * accepts and Filled builds the English from it. A line that fits no row passes through unchanged.
 */
#include "english_messages.h"

#include <optional>
#include <vector>

#include "message_relay.h"
#include "message_table.h"

namespace vireo_host {
namespace {

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A placeholder is a whole word N, E or TEXT (the "E" of "BLE" is no placeholder).
std::size_t PlaceholderAt(std::string_view pattern, std::size_t at) {
    // In "BLE N" the E at 2 follows a letter and gives 0, while the N at 4 stands alone and gives
    // 1, its length.
    for (const std::string_view word :
         {std::string_view("TEXT"), std::string_view("N"), std::string_view("E")}) {
        if (pattern.substr(at, word.size()) == word && (at == 0 || !IsLetter(pattern[at - 1])) &&
            (at + word.size() == pattern.size() || !IsLetter(pattern[at + word.size()]))) {
            return word.size();
        }
    }
    return 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The values of the placeholders when `line` has the form of `pattern`.
std::optional<std::vector<std::string>> Match(std::string_view pattern, std::string_view line) {
    std::vector<std::string> values;
    std::size_t p = 0;
    std::size_t l = 0;
    // With the pattern "N: TEXT" and the line "12: abc", N takes "12", the colon and space match
    // themselves, and TEXT takes "abc".
    while (p < pattern.size()) {
        const std::size_t word = PlaceholderAt(pattern, p);
        if (word == 0) {
            if (l >= line.size() || line[l] != pattern[p]) {
                return std::nullopt;
            }
            ++p;
            ++l;
            continue;
        }
        // Only TEXT has four letters; N and E both stand for digits.
        const bool text = word == 4;
        p += word;
        std::size_t end = l;
        if (text) {
            // Measured from the end: with 2 pattern characters left, the value stops 2 short of
            // the line's end. The rest is compared letter by letter, so TEXT must be the last
            // placeholder of its pattern.
            end = line.size() - std::min(line.size() - l, pattern.size() - p);
            // TEXT takes what the rest of the pattern leaves.
            if (line.substr(end) != pattern.substr(p)) {
                return std::nullopt;
            }
        } else {
            while (end < line.size() && IsDigit(line[end])) {
                ++end;
            }
            // At least one digit is needed, and a minus sign is not taken: "-5" fits "-N" but not
            // "N".
            if (end == l) {
                return std::nullopt;
            }
        }
        values.emplace_back(line.substr(l, end - l));
        l = end;
    }
    if (l != line.size()) {
        return std::nullopt;
    }
    return values;
}

std::string Filled(std::string_view english, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t at = 0; at < english.size();) {
        const std::size_t word = PlaceholderAt(english, at);
        // Values go in by position, not by name, so the English must keep the placeholders in the
        // pattern's order.
        if (word != 0 && next < values.size()) {
            out += values[next++];
            at += word;
        } else {
            out += english[at++];
        }
    }
    return out;
}

}  // namespace

std::string EnglishLine(std::string_view line) {
    // The first match wins, so a narrow pattern must stand before a wider one that fits the same
    // line.
    for (const MessageRow& row : kMessageTable) {
        if (const auto values = Match(row.line, line)) {
            return Filled(row.english, *values);
        }
    }
    return std::string(line);
}

std::string RelayedText(std::string_view lines, RelayMode mode) {
    const std::string utf8 = Utf8FromCodePage936(lines);
    return mode == RelayMode::kEnglish ? EnglishLines(utf8) : utf8;
}

std::string EnglishLines(std::string_view utf8) {
    std::string out;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = utf8.find('\n', start);
        const bool whole = end != std::string::npos;
        // A last line without a line feed gets none added, and `start` then passes the end and
        // stops the loop.
        if (!whole) {
            end = utf8.size();
        }
        std::string_view line = utf8.substr(start, end - start);
        // The carriage return would keep the line from matching, so it is set aside and put back
        // afterwards.
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) {
            line.remove_suffix(1);
        }
        out += EnglishLine(line);
        if (cr) {
            out += '\r';
        }
        if (whole) {
            out += '\n';
        }
        start = end + 1;
    }
    return out;
}

}  // namespace vireo_host
