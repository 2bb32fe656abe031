// The C runtime that owns the process's standard streams: the one the program itself was built
// with, whose descriptor table and stdout are the ones the program writes through. The library's
// own runtime (msvcrt) keeps a table of its own, filled from the standard handles when it
// started, which a program built with another runtime never updates. Windows only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"

namespace vireo {

enum class RuntimeKind {
    kMsvcrt,  // msvcrt.dll, what mingw-w64 builds with by default (and this library)
    kUcrt,    // the Universal C Runtime (ucrtbase.dll), Visual Studio 2015 and later
    // A runtime linked into the program, or one this library has no way into: its streams and
    // descriptors are out of reach, only the standard handles are left.
    kUnreachable,
};

// The runtime's own functions, taken from its module. All are set for the two reachable kinds.
struct HostRuntime {
    RuntimeKind kind = RuntimeKind::kUnreachable;
    HMODULE module = nullptr;
    std::FILE* standardOutput = nullptr;
    std::FILE* standardError = nullptr;
    int (*fileNumber)(std::FILE*) = nullptr;
    void (*lockFile)(std::FILE*) = nullptr;
    void (*unlockFile)(std::FILE*) = nullptr;
    int (*flush)(std::FILE*) = nullptr;
    int (*putWide)(const wchar_t*, std::FILE*) = nullptr;
    int (*write)(int, const void*, unsigned) = nullptr;
    std::intptr_t (*osHandle)(int) = nullptr;
    int (*setMode)(int, int) = nullptr;
    int (*open)(const char*, int, ...) = nullptr;
    int (*close)(int) = nullptr;
    // Only ucrt has it; null elsewhere.
    using InvalidParameterHandler = void (*)(const wchar_t*, const wchar_t*, const wchar_t*,
                                             unsigned, std::uintptr_t);
    InvalidParameterHandler (*setThreadInvalidParameterHandler)(InvalidParameterHandler) = nullptr;
};

// Found once, from the C runtime modules the program's own image imports.
const HostRuntime& HostRuntimeOfProcess();

// While it lives, a call of the runtime's own functions with a closed descriptor on this thread
// fails with an error instead of ending the process, as ucrt's default handler would. Where the
// runtime has no such setting it does nothing.
struct InvalidParametersRefused {
    explicit InvalidParametersRefused(const HostRuntime& runtime);
    ~InvalidParametersRefused();
    InvalidParametersRefused(const InvalidParametersRefused&) = delete;
    InvalidParametersRefused& operator=(const InvalidParametersRefused&) = delete;

    const HostRuntime& runtime;
    HostRuntime::InvalidParameterHandler previous = nullptr;
};

}  // namespace vireo
