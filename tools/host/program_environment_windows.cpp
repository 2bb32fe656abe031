/*
 * Asks Windows through its wide-character calls and converts at the edges: names and paths go in
 * through Utf8ToWide, and texts come out through WideToUtf8. File content is the exception, as its
 * bytes pass unchanged. The functions share no state, and a failed lookup, open or read comes back
 * as a value.
 */
#include <windows.h>
// windows.h first: shellapi.h relies on its types.
#include <shellapi.h>

#include <cstdio>
#include <memory>

#include "program_environment.h"
#include "windows_text.h"

namespace vireo_host {

// The runtime's char** holds the arguments in the ANSI code page, which loses every character
// outside it; the system's own command line is UTF-16.
std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(WideToUtf8(wide[i]));
    }
    // The strings and their pointer array are one block, so one call frees both; null does no
    // harm.
    LocalFree(wide);
    return arguments;
}

std::optional<std::string> EnvironmentValue(const char* name) {
    const std::wstring wideName = Utf8ToWide(name);
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0) {
        return std::nullopt;
    }
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    // The first call counted the terminator and this one does not: "abc" needs 4 but gives length
    // 3, so the resize drops the extra null.
    value.resize(length);
    return WideToUtf8(value);
}

std::string BesideProgram(const std::string& name) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return name;  // the current folder, as a last resort
        }
        // A name cut short returns the full buffer size, so only a smaller length is whole;
        // otherwise 260 grows to 520, then 1040.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // a long path: the name was cut short
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? name : WideToUtf8(path.substr(0, slash + 1)) + name;
}

FileText ReadFileText(const std::string& path) {
    FileText result;
    const std::wstring widePath = Utf8ToWide(path);
    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
    // first.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.problem = "is a directory";
        return result;
    }
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result.problem = "cannot be read: " + SystemMessage(GetLastError());
        return result;
    }
    // Takes ownership only after the check, since a failed open gives INVALID_HANDLE_VALUE, which
    // is not null.
    const std::unique_ptr<void, decltype(&CloseHandle)> owner(file, &CloseHandle);
    char chunk[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            result.problem = "cannot be read: " + SystemMessage(GetLastError());
            return result;
        }
        // A read that succeeds with no bytes is the end of the file.
        if (got == 0) {
            break;
        }
        result.text.append(chunk, got);
    }
    result.read = true;
    return result;
}

}  // namespace vireo_host

namespace vireo_host {

bool ConsoleTakesUtf8() {
    return GetConsoleOutputCP() == CP_UTF8;
}

}  // namespace vireo_host
