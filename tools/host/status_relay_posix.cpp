#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "english_messages.h"
#include "message_relay.h"
#include "scan_progress.h"
#include "status_relay.h"
#include "write_all_posix.h"

namespace vireo_host {

using Clock = std::chrono::steady_clock;

// A cache hit answers at once: a status line that would show only for that long stays away.
constexpr auto kShowAfter = std::chrono::milliseconds(250);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr const char* kErase = "\r\x1b[K";

struct StatusRelay::State {
    RelayMode mode = RelayMode::kRaw;
    int readEnd = -1;
    int terminal = -1;     // where standard error led: the terminal the status line is drawn on
    int savedOutput = -1;  // where standard output led, when it was merged into the pipe
    std::thread reader;
    std::thread ticker;

    std::mutex lock;  // guards everything below, and every write to the terminal
    std::condition_variable wake;
    bool stopping = false;
    bool scanning = false;
    bool shown = false;
    Clock::time_point started;
    ScanProgress progress;
};

namespace {

std::atomic<StatusRelay::State*> activeState{nullptr};

// The library's listing and the program's own lines are UTF-8; its progress lines are code page
// 936, which is never valid UTF-8 once it holds a Chinese character.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::size_t TerminalWidth(int terminal) {
    winsize size{};
    if (ioctl(terminal, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) {
        return size.ws_col - 1u;  // the last column would wrap on some terminals
    }
    return 79;
}

// With the lock held: the status line as it should stand now, or nothing.
std::string StatusDrawing(StatusRelay::State& state) {
    const auto elapsed = Clock::now() - state.started;
    if (!state.scanning || elapsed < kShowAfter) {
        return {};
    }
    state.shown = true;
    return "\r" +
           ScanStatusText(state.progress, std::chrono::duration<double>(elapsed).count(),
                          TerminalWidth(state.terminal)) +
           "\x1b[K";
}

void PassLine(StatusRelay::State& state, const std::string& bytes) {
    const bool utf8 = IsUtf8(bytes);
    const std::string asUtf8 = utf8 ? bytes : Utf8FromCodePage936(bytes);
    std::string_view line = asUtf8;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    const std::lock_guard guard(state.lock);
    std::string out;
    if (state.shown) {
        out = kErase;
        state.shown = false;
    }
    out += state.mode == RelayMode::kRaw    ? bytes
           : state.mode == RelayMode::kUtf8 ? asUtf8
                                            : EnglishLines(asUtf8);
    if (state.scanning) {
        const bool progressLine = ObserveScanLine(state.progress, line);
        // Once the scan has spoken, any other line is the listing: the status line's time is over.
        if ((!progressLine && state.progress.anyLine) || ScanLinesComplete(state.progress)) {
            state.scanning = false;
        }
    }
    out += StatusDrawing(state);
    WriteAll(state.terminal, out);
}

void ReadLines(StatusRelay::State& state) {
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(state.readEnd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        pending.append(chunk, static_cast<std::size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            PassLine(state, pending.substr(0, end + 1));
            pending.erase(0, end + 1);
        }
    }
    if (!pending.empty()) {
        PassLine(state, pending);
    }
}

void Tick(StatusRelay::State& state) {
    std::unique_lock guard(state.lock);
    while (!state.stopping) {
        state.wake.wait_for(guard, kRedrawEvery);
        if (!state.stopping) {
            const std::string drawing = StatusDrawing(state);
            if (!drawing.empty()) {
                WriteAll(state.terminal, drawing);
            }
        }
    }
}

bool SameTerminal(int first, int second) {
    struct stat a {};
    struct stat b {};
    return isatty(first) && isatty(second) && fstat(first, &a) == 0 && fstat(second, &b) == 0 &&
           a.st_rdev == b.st_rdev;
}

}  // namespace

StatusRelay::StatusRelay(RelayMode mode, bool wanted) {
    if (!wanted || !isatty(STDERR_FILENO)) {
        return;
    }
    int ends[2];
    std::cout.flush();
    std::fflush(nullptr);
    auto state = std::make_unique<State>();
    state->mode = mode;
    state->terminal = dup(STDERR_FILENO);
    if (state->terminal < 0 || ::pipe(ends) != 0) {
        if (state->terminal >= 0) {
            close(state->terminal);
        }
        return;  // no status line; the lines arrive as they are written
    }
    state->readEnd = ends[0];
    // Standard output joins the pipe only when it leads to the same terminal: there the listing
    // must not land on the status line. Into a file or pipe it goes as before.
    if (SameTerminal(STDOUT_FILENO, STDERR_FILENO)) {
        state->savedOutput = dup(STDOUT_FILENO);
        if (state->savedOutput >= 0) {
            dup2(ends[1], STDOUT_FILENO);
        }
    }
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    State& running = *state;
    running.reader = std::thread([&running] { ReadLines(running); });
    running.ticker = std::thread([&running] { Tick(running); });
    state_ = std::move(state);
    activeState = state_.get();
}

StatusRelay::~StatusRelay() {
    if (state_ == nullptr) {
        return;
    }
    activeState = nullptr;
    {
        const std::lock_guard guard(state_->lock);
        state_->stopping = true;
        state_->scanning = false;
    }
    state_->wake.notify_all();
    state_->ticker.join();
    std::cout.flush();
    std::fflush(nullptr);
    // The descriptors lead back to where they did; with that the pipe's last writing end closes
    // and the reader sees its end once it has passed on everything.
    if (state_->savedOutput >= 0) {
        dup2(state_->savedOutput, STDOUT_FILENO);
        close(state_->savedOutput);
    }
    dup2(state_->terminal, STDERR_FILENO);
    state_->reader.join();
    if (state_->shown) {
        WriteAll(state_->terminal, kErase);
    }
    close(state_->readEnd);
    close(state_->terminal);
}

ScanUnderWay::ScanUnderWay() {
    if (StatusRelay::State* state = activeState.load()) {
        const std::lock_guard guard(state->lock);
        state->scanning = true;
        state->shown = false;
        state->started = Clock::now();
        state->progress = {};
    }
}

ScanUnderWay::~ScanUnderWay() {
    if (StatusRelay::State* state = activeState.load()) {
        const std::lock_guard guard(state->lock);
        state->scanning = false;
        if (state->shown) {
            WriteAll(state->terminal, kErase);
            state->shown = false;
        }
    }
}

}  // namespace vireo_host
