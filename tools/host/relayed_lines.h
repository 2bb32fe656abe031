// The relay's loop, the same on every platform: whole lines, converted, as they arrive.
#pragma once

#include <string>
#include <string_view>

#include "message_relay.h"

namespace vireo_host {

// Marks the start of each line of the program's own messages in the relay's pipe. The library
// never writes it, and the program writes each message in one call, so the marked lines keep
// their place among the library's: a message about a listing comes after the listing's lines.
constexpr char kHostMessageMark = '\x1E';

// Each line of `text` marked as the program's own, for one write into the relay's pipe.
inline std::string MarkedHostMessage(std::string_view text) {
    std::string marked;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart) {
            marked.push_back(kHostMessageMark);
        }
        marked.push_back(c);
        lineStart = c == '\n';
    }
    return marked;
}

// Passes on `lines`: the library's as `mode` shows them, the program's own as they are.
template <typename Write>
void PassOnLines(std::string_view lines, RelayMode mode, Write& write) {
    while (!lines.empty()) {
        const bool own = lines.front() == kHostMessageMark;
        std::size_t end = 0;
        // A run of lines of one kind: up to the next line that starts with the other kind.
        for (std::size_t next; end < lines.size(); end = next) {
            const std::size_t lineEnd = lines.find('\n', end);
            next = lineEnd == std::string_view::npos ? lines.size() : lineEnd + 1;
            if (end > 0 && (lines[end] == kHostMessageMark) != own) {
                break;
            }
        }
        const std::string_view run = lines.substr(0, end);
        if (own) {
            std::string text;
            for (const char c : run) {
                if (c != kHostMessageMark) {
                    text.push_back(c);
                }
            }
            write(text);
        } else {
            write(RelayedText(run, mode));
        }
        lines.remove_prefix(end);
    }
}

// Reads with `read(buffer, size)` (bytes read, 0 at the end, below 0 on a failure) until the end
// and passes each whole line on as `mode` shows it with `write(text)`, the rest at the end.
template <typename Read, typename Write>
void RelayLines(RelayMode mode, Read read, Write write) {
    std::string pending;
    char chunk[4096];
    for (long got; (got = read(chunk, sizeof chunk)) > 0;) {
        pending.append(chunk, static_cast<std::size_t>(got));
        // No byte of a code page 936 character is a line end, so lines are whole characters.
        const auto end = pending.rfind('\n');
        if (end != std::string::npos) {
            PassOnLines(std::string_view(pending).substr(0, end + 1), mode, write);
            pending.erase(0, end + 1);
        }
    }
    PassOnLines(pending, mode, write);
}

}  // namespace vireo_host
