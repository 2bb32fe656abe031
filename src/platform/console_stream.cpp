#include "platform/console_stream.h"

#include <string>

#include "platform/console.h"

namespace vireo {

void WriteThroughStream(std::FILE* stream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

// Standard error stays a byte stream on every platform: on Windows it is in text mode, so the
// line end becomes CR LF as with every other console line.
void WriteNarrowLine(std::string_view bytes) {
    std::string line(bytes);
    line.push_back('\n');
    WriteThroughStream(stderr, line);
}

}  // namespace vireo
