#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/console.h"

namespace vireo {

void WriteNarrowLine(std::string_view bytes) {
    std::string line(bytes);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The bytes go to the stream's descriptor, not through the stream: a host that has printed wide
// text (std::wcout, wprintf) has made stdout wide-oriented, and byte output to such a stream is
// dropped without an error. Holding the stream's lock and flushing it first keeps the line in
// order with the host's own output and whole against other threads' lines.
void WriteWideLine(std::u16string_view text) {
    std::string line = Utf8FromUtf16(text);
    line.push_back('\n');
    flockfile(stdout);
    std::fflush(stdout);
    const int descriptor = fileno(stdout);
    if (descriptor < 0) {
        // A stream without a descriptor (a memory stream, say) can only be written through.
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        funlockfile(stdout);
        return;
    }
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = write(descriptor, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    funlockfile(stdout);
}

}  // namespace vireo
