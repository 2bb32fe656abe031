#include "inventory/console_setup.h"

#include <clocale>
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

// Installing a named C++ locale as global also sets the C runtime's locale, so hosts that
// format with printf or strftime see the user's default too. The runtime's own reading of the
// empty name comes last: it knows the user's default also where the C++ library does not (mingw's
// makes nothing but "C" from the empty name, or throws), and installing the C++ locale would
// otherwise leave the C runtime at "C".
void InstallUserLocaleGlobally() {
    try {
        std::locale::global(std::locale(""));
    } catch (const std::exception&) {
    }
    std::setlocale(LC_ALL, "");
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
    InstallUserLocaleGlobally();
    WithUserLocale([](const std::locale& user) { std::wcout.imbue(user); });
    WithUserLocale([](const std::locale& user) { std::wcin.imbue(user); });
}

}  // namespace vireo
