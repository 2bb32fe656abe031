#include <iconv.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "message_relay.h"
#include "relayed_lines.h"
#include "write_all_posix.h"

namespace vireo_host {
namespace {

// Where the program's own messages go: standard error, or what it was before the relay.
std::atomic<int> hostErrorDescriptor{STDERR_FILENO};

}  // namespace

void WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::string Utf8FromCodePage936(std::string_view text) {
    iconv_t converter = iconv_open("UTF-8", "CP936");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::string(text);
    }
    std::string out;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char chunk[1024];
        char* next = chunk;
        std::size_t outLeft = sizeof chunk;
        const std::size_t done = iconv(converter, &in, &inLeft, &next, &outLeft);
        out.append(chunk, static_cast<std::size_t>(next - chunk));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";  // EILSEQ or EINVAL: the byte starts no character here
            ++in;
            --inLeft;
        }
    }
    iconv_close(converter);
    return out;
}

MessageRelay::MessageRelay(RelayMode mode) {
    if (mode == RelayMode::kRaw) {
        return;
    }
    int ends[2];
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    if (saved < 0 || ::pipe(ends) != 0) {
        if (saved >= 0) {
            close(saved);
        }
        return;  // the lines then arrive as they are written, unconverted
    }
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    hostErrorDescriptor = saved;
    pipe_.reset(new Pipe{ends[0], saved, {}});
    pipe_->reader = std::thread([mode, readEnd = ends[0], saved] {
        RelayLines(
            mode,
            [readEnd](char* buffer, std::size_t size) -> long {
                for (;;) {
                    const ssize_t got = read(readEnd, buffer, size);
                    if (got >= 0 || errno != EINTR) {
                        return got;
                    }
                }
            },
            [saved](const std::string& text) { WriteAll(saved, text); });
    });
}

MessageRelay::~MessageRelay() {
    if (pipe_ == nullptr) {
        return;
    }
    std::fflush(stderr);
    // Standard error leads back to where it did; with that the pipe's last writing end closes
    // and the reader sees its end once it has passed on everything.
    dup2(pipe_->savedError, STDERR_FILENO);
    pipe_->reader.join();
    hostErrorDescriptor = STDERR_FILENO;
    close(pipe_->readEnd);
    close(pipe_->savedError);
}

void WriteHostMessage(const std::string& text) {
    std::fflush(stderr);
    if (hostErrorDescriptor != STDERR_FILENO) {
        // Through the relay's pipe, in one write, so that it follows the library's lines.
        WriteAll(STDERR_FILENO, MarkedHostMessage(text));
        return;
    }
    WriteAll(STDERR_FILENO, text);
}

}  // namespace vireo_host
