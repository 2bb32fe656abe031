// The library writes its progress and error lines to standard error in code page 936, as a
// Chinese Windows console shows them; on a UTF-8 terminal they are unreadable. With the relay on,
// the program's standard error leads into a pipe, and a thread turns each line into UTF-8 (or
// into English) on the way to where standard error went before. What the library writes stays as
// it is.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace vireo_host {

// UTF-8 of text in code page 936; a byte that starts no character becomes U+FFFD.
std::string Utf8FromCodePage936(std::string_view text);

enum class RelayMode {
    kRaw,      // the bytes as the library writes them: no relay
    kUtf8,     // each line as UTF-8
    kEnglish,  // each line the message table knows in English, any other as UTF-8
};

// Whole lines of the library's bytes as `mode` shows them.
std::string RelayedText(std::string_view lines, RelayMode mode);

class MessageRelay {
  public:
    explicit MessageRelay(RelayMode mode);
    ~MessageRelay();  // every line written before has been passed on
    MessageRelay(const MessageRelay&) = delete;
    MessageRelay& operator=(const MessageRelay&) = delete;

  private:
    struct Pipe {
        int readEnd = -1;
        int savedError = -1;  // where standard error led before
        std::thread reader;
    };
    std::unique_ptr<Pipe> pipe_;
};

// The program's own messages (UTF-8 already): to standard error, past the relay.
void WriteHostMessage(const std::string& text);

}  // namespace vireo_host
