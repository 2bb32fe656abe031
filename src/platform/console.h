// The two console channels of the library.
//
// Every message is one whole line written with a single call, so lines from the two discovery
// tasks never interleave.
#pragma once

#include <string>
#include <string_view>

#include "platform/utf16_to_utf8.h"

namespace vireo {

// Writes narrow bytes (already in the console's narrow code page) and a line end to the standard
// error stream, then flushes it.
void WriteNarrowLine(std::string_view bytes);

// Writes a UTF-16 text and a line end to the wide standard output stream, then flushes it. On a
// console the text is shown as UTF-16; on a pipe or file it is written as UTF-8. Nothing depends
// on the runtime's locale, so no character can put the stream into a failed state.
void WriteWideLine(std::u16string_view text);

}  // namespace vireo
