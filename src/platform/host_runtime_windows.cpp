#include "platform/host_runtime_windows.h"

#include <cctype>
#include <string_view>

namespace vireo {
namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

struct ImportedRuntime {
    RuntimeKind kind = RuntimeKind::kUnreachable;
    const wchar_t* module = nullptr;
};

// ucrt's functions come through the api-ms-win-crt-* forwarders (what Visual Studio and mingw's
// ucrt builds import) or from ucrtbase.dll itself; a debug build imports ucrtbased.dll.
ImportedRuntime RuntimeOfImport(std::string_view name) {
    if (StartsWithIgnoringCase(name, "ucrtbased.")) {
        return {RuntimeKind::kUcrt, L"ucrtbased.dll"};
    }
    if (StartsWithIgnoringCase(name, "ucrtbase.") ||
        StartsWithIgnoringCase(name, "api-ms-win-crt-stdio-")) {
        return {RuntimeKind::kUcrt, L"ucrtbase.dll"};
    }
    if (StartsWithIgnoringCase(name, "msvcrt.")) {
        return {RuntimeKind::kMsvcrt, L"msvcrt.dll"};
    }
    return {};
}

// The program's image as the loader mapped it: its import directory names every DLL it links.
// A program that names no C runtime DLL carries its runtime inside (Visual Studio's /MT) or
// uses one this library cannot reach (an older msvcr*.dll). A ucrt import wins over msvcrt,
// which a ucrt program may pull in for something else.
ImportedRuntime RuntimeOfProgram() {
    const auto* base = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    if (base == nullptr) {
        return {};
    }
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return {};
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE ||
        nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR_MAGIC ||
        nt->OptionalHeader.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_IMPORT) {
        return {};
    }
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return {};
    }
    ImportedRuntime found;
    for (const auto* entry =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        const ImportedRuntime runtime =
            RuntimeOfImport(reinterpret_cast<const char*>(base + entry->Name));
        if (runtime.kind == RuntimeKind::kUcrt) {
            return runtime;
        }
        if (runtime.kind == RuntimeKind::kMsvcrt) {
            found = runtime;
        }
    }
    return found;
}

template <typename Function>
bool Resolve(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

HostRuntime FindHostRuntime() {
    const ImportedRuntime imported = RuntimeOfProgram();
    if (imported.kind == RuntimeKind::kUnreachable) {
        return {};
    }
    HostRuntime runtime;
    runtime.module = GetModuleHandleW(imported.module);
    if (runtime.module == nullptr) {
        return {};
    }
    HMODULE module = runtime.module;
    bool complete = true;
    if (imported.kind == RuntimeKind::kUcrt) {
        std::FILE* (*stream)(unsigned) = nullptr;
        complete = Resolve(module, "__acrt_iob_func", stream);
        runtime.standardOutput = complete ? stream(1) : nullptr;
        runtime.standardError = complete ? stream(2) : nullptr;
        Resolve(module, "_set_thread_local_invalid_parameter_handler",
                runtime.setThreadInvalidParameterHandler);
    } else {
        // msvcrt's streams are an array of its FILE records, the ones this library's headers
        // describe: stdout is the second, stderr the third.
        std::FILE* (*streams)() = nullptr;
        complete = Resolve(module, "__iob_func", streams);
        runtime.standardOutput = complete ? streams() + 1 : nullptr;
        runtime.standardError = complete ? streams() + 2 : nullptr;
    }
    complete = complete && runtime.standardOutput != nullptr && runtime.standardError != nullptr &&
               Resolve(module, "_fileno", runtime.fileNumber) &&
               Resolve(module, "_lock_file", runtime.lockFile) &&
               Resolve(module, "_unlock_file", runtime.unlockFile) &&
               Resolve(module, "fflush", runtime.flush) &&
               Resolve(module, "fputws", runtime.putWide) &&
               Resolve(module, "_write", runtime.write) &&
               Resolve(module, "_get_osfhandle", runtime.osHandle) &&
               Resolve(module, "_setmode", runtime.setMode) &&
               Resolve(module, "_open", runtime.open) && Resolve(module, "_close", runtime.close);
    if (!complete) {
        return {};
    }
    runtime.kind = imported.kind;
    return runtime;
}

// Found when the library is loaded (the program's imports are bound by then), at namespace scope:
// a guarded function-local static would cost the runtime's once-only semaphores at every load.
const HostRuntime hostRuntime = FindHostRuntime();

}  // namespace

const HostRuntime& HostRuntimeOfProcess() {
    return hostRuntime;
}

InvalidParametersRefused::InvalidParametersRefused(const HostRuntime& host) : runtime(host) {
    if (runtime.setThreadInvalidParameterHandler != nullptr) {
        previous = runtime.setThreadInvalidParameterHandler(
            [](const wchar_t*, const wchar_t*, const wchar_t*, unsigned, std::uintptr_t) {});
    }
}

InvalidParametersRefused::~InvalidParametersRefused() {
    if (runtime.setThreadInvalidParameterHandler != nullptr) {
        runtime.setThreadInvalidParameterHandler(previous);
    }
}

}  // namespace vireo
