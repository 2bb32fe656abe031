// The library's console lines in hosts built with each C runtime, msvcrt and ucrt, whose standard
// output is prepared one way or another and leads to a file, a pipe or NUL. Each row runs the
// host twice: once the library writes the lines, once the host writes the same lines itself
// through its runtime. Their outputs must be the same bytes, and the file the host opened after
// its setup must keep exactly what the host put there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/utf16_to_utf8.h"

namespace vireo {
namespace {

// Both host programs hold their own copy of these three texts, so a change here must be made there
// too. The second line reports zero devices, so a row passes only if the library finds none.
const std::u16string kLibraryLines[] = {u"开始搜索蓝牙设备...", u"找到 0 个蓝牙设备:",
                                        u"尝试连接到设备: 张伟 😀"};

enum class Output { kFile, kPipe, kNul };
const char* NameOf(Output output) {
    switch (output) {
        case Output::kFile:
            return "file";
        case Output::kPipe:
            return "pipe";
        case Output::kNul:
            break;
    }
    return "NUL";
}

// kNothing means that no byte reaches the prepared output, the host's own lines included. The
// other values fix both the character encoding and the line end, since a runtime in binary mode
// leaves LF alone while text mode turns it into CR LF.
enum class Encoding { kNothing, kUtf8CrLf, kUtf8Lf, kUtf16CrLf };
struct HostSetup {
    const char* name;
    Encoding encoding;  // of every line, the host's own included
};
// The names are passed to the host as its SETUP argument and must match the strings it compares
// with. After freopen the host writes to NUL, so the output opened for the row stays empty just as
// after the three ways of closing.
const HostSetup kSetups[] = {
    {"none", Encoding::kUtf8CrLf},     {"fclose", Encoding::kNothing},
    {"close", Encoding::kNothing},     {"closehandle", Encoding::kNothing},
    {"freopen", Encoding::kNothing},   {"u8text", Encoding::kUtf8CrLf},
    {"u16text", Encoding::kUtf16CrLf}, {"wtext", Encoding::kUtf16CrLf},
    {"binary", Encoding::kUtf8Lf},
};

// Gives the exact bytes expected for the lines in the given order, or an empty string for
// kNothing.
std::string Encoded(const std::vector<std::u16string>& lines, Encoding encoding) {
    std::string bytes;
    for (const std::u16string& line : lines) {
        switch (encoding) {
            case Encoding::kNothing:
                break;
            case Encoding::kUtf8CrLf:
                bytes += Utf16ToUtf8(line) + "\r\n";
                break;
            case Encoding::kUtf8Lf:
                bytes += Utf16ToUtf8(line) + "\n";
                break;
            case Encoding::kUtf16CrLf:
                // Each UTF-16 unit goes out low byte first, the line end included: CR LF becomes
                // 0D 00 0A 00. The emoji is two units, a surrogate pair, and needs no special
                // case.
                for (const char16_t unit : line + u"\r\n") {
                    bytes.push_back(static_cast<char>(unit & 0xFF));
                    bytes.push_back(static_cast<char>(unit >> 8));
                }
                break;
        }
    }
    return bytes;
}

std::vector<std::u16string> AllLines() {
    std::vector<std::u16string> lines{u"host-before"};
    lines.insert(lines.end(), std::begin(kLibraryLines), std::end(kLibraryLines));
    lines.push_back(u"host-after");
    return lines;
}

// Gives the folder of the running test program with its trailing backslash, so that file names can
// be appended directly. For C:\t\a.exe the last backslash is at index 4, and the first five
// characters, C:\t\, are kept.
std::wstring Directory() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring directory(path, length);
    return directory.substr(0, directory.find_last_of(L'\\') + 1);
}

// A file that cannot be opened gives a marker instead of an empty string, so a failed comparison
// tells a missing file from an empty one.
std::string ReadFileBytes(const std::wstring& path) {
    std::string bytes;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    CloseHandle(file);
    return bytes;
}

std::vector<std::wstring> FilesIn(const std::wstring& directory) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((directory + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileW has already filled in the first entry, so the body must run once before
    // FindNextFileW overwrites it.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

struct HostRun {
    // Starts as a failure, so a host that could not be started does not pass the check for exit
    // code 0.
    DWORD exitCode = 1;
    std::string output;
    std::string hostFile;
    std::vector<std::wstring> files;  // what the host's folder holds afterwards
};

class RuntimeHosts : public testing::Test {
  protected:
    // Empties the work folder of anything an interrupted run left, because each row checks that
    // the folder holds one file only. CreateDirectoryW simply fails when the folder already
    // exists.
    void SetUp() override {
        CreateDirectoryW(work_.c_str(), nullptr);
        for (const std::wstring& name : FilesIn(work_)) {
            DeleteFileW((work_ + name).c_str());
        }
        const std::wstring scenario = directory_ + L"runtime_hosts_scenario.json";
        const HANDLE file =
            CreateFileW(scenario.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, "{}", 2, &written, nullptr);
        CloseHandle(file);
        // The hosts are started with no environment block of their own, so they inherit this
        // variable from the test process.
        SetEnvironmentVariableW(L"VIREO_SCENARIO", scenario.c_str());
    }

    // Starts one host with its standard output on the chosen target, waits for it to end and
    // collects what it left behind. Output and work files are deleted at the end, so the next row
    // starts from nothing.
    HostRun RunHost(const wchar_t* host, const char* mode, const char* setup, Output output) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const HANDLE nul =
            CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inherited, OPEN_EXISTING, 0, nullptr);
        const std::wstring outputPath = directory_ + L"runtime_hosts_output.bin";
        HANDLE out = nul;
        HANDLE pipeRead = nullptr;
        if (output == Output::kFile) {
            out = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                              CREATE_ALWAYS, 0, nullptr);
        } else if (output == Output::kPipe) {
            CreatePipe(&pipeRead, &out, &inherited, 0);
            // CreatePipe made both ends inheritable. The host must get only the write end, so the
            // read end is withdrawn before the process is created.
            SetHandleInformation(pipeRead, HANDLE_FLAG_INHERIT, 0);
        }
        std::wstring commandLine =
            std::wstring(host) + L" " + std::wstring(mode, mode + std::strlen(mode)) + L" " +
            std::wstring(setup, setup + std::strlen(setup)) + L" host_file.txt";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nul;
        startup.hStdOutput = out;
        startup.hStdError = nul;
        PROCESS_INFORMATION process{};
        HostRun run;
        const std::wstring program = directory_ + host;
        // CreateProcessW may write into the command line, hence the mutable buffer. The work
        // folder is the host's current directory, which is where the relative name host_file.txt
        // ends up.
        const bool started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr,
                                            TRUE, 0, nullptr, work_.c_str(), &startup, &process);
        // The test's own copy of the write end must go before the pipe is read to its end: while
        // it is open, ReadFile would keep waiting after the host has exited. For NUL, out is the
        // same handle as nul and must be closed only once.
        if (out != nul) {
            CloseHandle(out);
        }
        CloseHandle(nul);
        std::thread reader;
        if (pipeRead != nullptr) {
            // The pipe is drained while the host runs, because a host blocked on a full pipe would
            // never exit and the wait below would not return.
            reader = std::thread([&] {
                char chunk[4096];
                DWORD got = 0;
                while (ReadFile(pipeRead, chunk, sizeof chunk, &got, nullptr) && got > 0) {
                    run.output.append(chunk, got);
                }
            });
        }
        if (started) {
            WaitForSingleObject(process.hProcess, INFINITE);
            GetExitCodeProcess(process.hProcess, &run.exitCode);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        // The reader appends to run.output, so it must have ended before that string is used or
        // the read handle is closed.
        if (reader.joinable()) {
            reader.join();
        }
        if (pipeRead != nullptr) {
            CloseHandle(pipeRead);
        }
        if (output == Output::kFile) {
            run.output = ReadFileBytes(outputPath);
            DeleteFileW(outputPath.c_str());
        }
        run.hostFile = ReadFileBytes(work_ + L"host_file.txt");
        // The listing is taken before the deletion, so the row can tell whether the library left a
        // file of its own beside the host's.
        run.files = FilesIn(work_);
        for (const std::wstring& name : run.files) {
            DeleteFileW((work_ + name).c_str());
        }
        return run;
    }

    // Every setup and output for one host; returns the rows checked.
    template <typename Setups>
    int CheckEveryRow(const wchar_t* host, const Setups& setups) {
        int rows = 0;
        for (const HostSetup& setup : setups) {
            for (const Output output : {Output::kFile, Output::kPipe, Output::kNul}) {
                SCOPED_TRACE(std::string(setup.name) + " to " + NameOf(output));
                const HostRun library = RunHost(host, "library", setup.name, output);
                const HostRun runtime = RunHost(host, "runtime", setup.name, output);
                EXPECT_EQ(library.exitCode, 0u);
                EXPECT_EQ(runtime.exitCode, 0u);
                // Nothing can be read back from NUL, so those rows check only the exit codes and
                // the files.
                if (output != Output::kNul) {
                    EXPECT_EQ(library.output, Encoded(AllLines(), setup.encoding));
                    EXPECT_EQ(library.output, runtime.output) << "as the runtime writes them";
                }
                EXPECT_EQ(library.hostFile, "hello") << "the host's own file";
                EXPECT_EQ(library.files, std::vector<std::wstring>{L"host_file.txt"});
                // The host's file gets the three middle lines only: "host-before" was written
                // before the file was opened, and "host-after" comes once it is closed again.
                if (std::string(setup.name) == "closehandle") {
                    // The host's file took the closed handle's value: the runtime itself writes
                    // into it, which is the loss the library must not cause.
                    EXPECT_EQ(runtime.hostFile, "hello" + Encoded({std::begin(kLibraryLines),
                                                                   std::end(kLibraryLines)},
                                                                  Encoding::kUtf8CrLf));
                } else {
                    EXPECT_EQ(runtime.hostFile, "hello");
                }
                ++rows;
            }
        }
        return rows;
    }

    // Must stay declared before work_, which is built from it, as members are initialised in the
    // order of their declaration.
    const std::wstring directory_ = Directory();
    const std::wstring work_ = directory_ + L"runtime_hosts_work\\";
};

TEST_F(RuntimeHosts, MsvcrtHostGetsEveryLineAsItsRuntimeWritesIt) {
    // Nine setups with three outputs each make 27 rows. The count fails the test if a row is
    // dropped from the table unnoticed.
    EXPECT_EQ(CheckEveryRow(L"console_host_msvcrt.exe", kSetups), 27);
}

TEST_F(RuntimeHosts, UcrtHostGetsEveryLineAsItsRuntimeWritesIt) {
    EXPECT_EQ(CheckEveryRow(L"console_host_ucrt.exe", kSetups), 27);
}

TEST_F(RuntimeHosts, HostWithoutRuntimeDllGetsUtf8OnTheStandardHandle) {
    // The runtime out of reach, only the standard handle is left; its host writes UTF-8 itself.
    const HostSetup setups[] = {{"none", Encoding::kUtf8CrLf}, {"closehandle", Encoding::kNothing}};
    // Two setups with three outputs make 6 rows. This host returns 4 for any other setup name.
    EXPECT_EQ(CheckEveryRow(L"console_host_static.exe", setups), 6);
}

}  // namespace
}  // namespace vireo
