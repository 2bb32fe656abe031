#include "inventory/console_setup.h"

#include <iostream>
#include <locale>
#include <mutex>

#include "platform/platform.h"

namespace vireo {
namespace {

constexpr UINT kUtf8CodePage = 65001;

// Some runtimes (mingw's libstdc++ among them) cannot make any named locale but "C" and throw;
// the listing must still be written, so such a failure keeps the current locale.
template <typename Apply>
void WithUserLocale(Apply apply) {
    try {
        apply(std::locale(""));
    } catch (const std::exception&) {
    }
}

std::mutex consoleLocaleLock;

}  // namespace

std::unique_lock<std::mutex> LockConsoleLocales() {
    return std::unique_lock(consoleLocaleLock);
}

void SetupConsole() {
    // Two listings at once would otherwise replace the streams' locales while the other reads
    // or replaces them.
    const auto lock = LockConsoleLocales();
    SetConsoleOutputCP(kUtf8CodePage);
    SetConsoleCP(kUtf8CodePage);
    WithUserLocale([](const std::locale& user) { std::locale::global(user); });
    WithUserLocale([](const std::locale& user) { std::wcout.imbue(user); });
    WithUserLocale([](const std::locale& user) { std::wcin.imbue(user); });
}

}  // namespace vireo
