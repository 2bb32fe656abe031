// The relay's loop, the same on every platform: whole lines, converted, as they arrive.
#pragma once

#include <string>
#include <string_view>

#include "message_relay.h"

namespace vireo_host {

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
            write(RelayedText(std::string_view(pending).substr(0, end + 1), mode));
            pending.erase(0, end + 1);
        }
    }
    write(RelayedText(pending, mode));
}

}  // namespace vireo_host
