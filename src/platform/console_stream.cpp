/*
 * Pushes a caller-terminated line out through C stdio.
 */
#include "platform/console_stream.h"

namespace vireo {

void WriteThroughStream(std::FILE* stream, std::string_view line) {
    // Written by length, since a view may lack a terminating null.
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

}  // namespace vireo
