// vireo: a host program that loads the vireo library at run time and calls its exports.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "library_exports.h"
#include "library_loader.h"
#include "message_relay.h"
#include "program_environment.h"
#include "scan_explanation.h"
#include "status_relay.h"
#include "stress.h"
#include "text_convert.h"

namespace {

using vireo_host::LoadedLibrary;
using vireo_host::Options;
using vireo_host::WideText;

// Turns one command line into one call on the library and an exit code. main first settles what
// needs no library (help, argument counts), sets up the relays for standard error, and then
// LoadAndRun opens the library, gives the simulated stack its scenario if there is one, and passes
// the command to Run. Run indexes the arguments without checking, so ShapeProblem has to accept
// the command first. Argument problems travel as an optional exit code: empty means no problem,
// and a value means the message is already printed. Listings end with the exit code of the scan's
// explanation, which can be one that this enum does not list.
enum ExitCode {
    kSuccess = 0,
    kNegativeAnswer = 1,
    kUsage = 2,
    kNoLibrary = 3,
    kNoExport = 4,
    kBadScenario = 5,
};

// main prints this raw string as it stands, line breaks and indentation included. A new command
// has to be entered here, in kCommands (or the special case in ShapeProblem), in Run, and in Scans
// if it should show a status line.
constexpr const char* kUsageText =
    R"(usage: vireo [--library PATH] [--scenario FILE] [--messages utf8|raw|en] [--quiet] COMMAND
             [ARGUMENTS]
       vireo --version

Loads the vireo library and calls one of its exports. Options may also follow the command;
"--" ends them.

commands:
  list                       print the device listing (SearchBluetoothDevices)
  count                      print the number of devices (GetDeviceCount)
  info INDEX                 print name, address and paired state of one device (GetDeviceInfo)
  devices                    print every device, one line each: index, name, address, paired
  connect ADDRESS            announce a connection attempt (ConnectDevice)
  json [--pretty]            print the JSON document of devices and adapters (GetDevicesJSON)
  report [--pretty]          obtain the list (as count does) and print the report of the scan
                             behind it (GetScanReportJSON, vireo's own extension)
  manufacturer ADDRESS       print the maker named by the address (BLE_GetDeviceManufacturer)
  battery ADDRESS            print the simulated battery level (BLE_GetDeviceBatteryLevel)
  service ADDRESS UUID       print whether the device offers a service (BLE_CheckDeviceService)
  clear-cache                empty the manufacturer cache (BLE_ClearDeviceCache)
  stress THREADS SECONDS     call all nine exports from THREADS threads for SECONDS and check
                             every answer; a summary goes to standard error

options:
  --library PATH    the library to load (default: beside this program, then VIREO_LIBRARY, then
                    the system loader's search)
  --scenario FILE   the scenario the simulated Bluetooth stack plays (default: VIREO_SCENARIO,
                    then demo.json beside this program, when the library runs over the simulated
                    stack)
  --messages MODE   how the library's progress and error lines (code page 936) are shown:
                    utf8 as UTF-8 (the default where the locale or console is UTF-8), raw as the
                    library writes them (the default elsewhere), en in English (docs/messages.md)
  --quiet           no status line while a scan runs (shown only when standard error is a
                    terminal: what the scan waits for, its time so far and the time expected)
  --version         the versions of this program and of the library it loads (with the backend
                    the library runs over: BlueZ, Windows or simulator)
  --help            this text

After list, count, devices, json and report, a list that is empty or partial is explained on
standard error in English (from the library's scan report), and the exit code says the same.

exit codes: 0 done (a listing: a full answer), 1 the export answered no (stress: a wrong answer),
            2 bad arguments, 3 library not loaded, 4 export missing, 5 scenario not loaded,
            6 no adapter reached (the list holds no classic device), 7 partial: a wait timed out
            (the cache kept only part of the list), 8 partial: a search failed
)";

// Goes through WriteHostMessage because the text is already UTF-8: written straight to standard
// error, it would pass through the relay as if it were code page 936. Callers leave out the last
// line end, which is added here.
void Complain(const std::string& text) {
    vireo_host::WriteHostMessage("vireo: " + text + "\n");
}

// Returns the code so that a caller can print and leave in one statement; where the caller returns
// an optional<int>, the same statement yields a filled one, which means a problem.
int Usage(const std::string& problem) {
    Complain(problem + "\n(see vireo --help)");
    return kUsage;
}

// A file counts as present only if it can be read, so an unreadable one is passed over like a
// missing one.
bool FileExists(const std::string& path) {
    return vireo_host::ReadFileText(path).read;
}

// The first source that applies wins. A path from --library is returned unchecked, so a wrong one
// fails in OpenLibrary with the loader's reason instead of silently giving way to another copy.
std::string LibraryPath(const Options& options) {
    if (options.library) {
        return *options.library;
    }
    const std::string beside = vireo_host::BesideProgram(vireo_host::DefaultLibraryName());
    if (FileExists(beside)) {
        return beside;
    }
    // Reached only when no readable library lies beside the program, so the variable does not
    // override that copy. A variable set to nothing counts as unset.
    if (const auto fromEnvironment = vireo_host::EnvironmentValue("VIREO_LIBRARY");
        fromEnvironment && !fromEnvironment->empty()) {
        return *fromEnvironment;
    }
    // An installed program finds the library where the system loader looks (its own run path,
    // lib/ of the same prefix, included).
    return vireo_host::DefaultLibraryName();
}

// Ends the program when an export is missing: nothing else could be done with the library.
template <typename Function>
Function* Required(Function* function, const char* name) {
    if (function == nullptr) {
        Complain(std::string("the library has no export named ") + name);
        std::exit(kNoExport);
    }
    // Hands back the typed pointer, so the call can follow the lookup in one expression, as in
    // VIREO_REQUIRED(library, GetDeviceCount)().
    return function;
}
// A macro because the name is needed twice: as a token for the lookup and, through #name, as text
// for the message. Explained uses VIREO_HOST_EXPORT directly, since it can do without its export.
#define VIREO_REQUIRED(library, name) Required(VIREO_HOST_EXPORT(library, name), #name)

// The scenario named by --scenario, else by VIREO_SCENARIO, else demo.json beside the program;
// read here rather than by the simulated stack, so that every one of them is read by its wide
// name on Windows and a fault in any of them ends the program with the same message.
int LoadScenario(const LoadedLibrary& library, const Options& options) {
    using LoadJson = int(const char*, char*, int);
    // This lookup is also the test for the simulated stack: a null result means that the library
    // runs over the real one.
    auto* load = reinterpret_cast<LoadJson*>(
        vireo_host::FindSimulatorFunction(library, "SimLoadScenarioJson"));
    if (load == nullptr) {
        // Only an explicit --scenario is refused here. VIREO_SCENARIO may stay set in the
        // environment while a library over the system's stack is used; it then has no effect.
        if (options.scenario) {
            Complain(
                "--scenario needs the simulated Bluetooth stack, and this library runs over "
                "the system's");
            return kBadScenario;
        }
        return kSuccess;
    }
    // The default comes first and is replaced by a stronger source. With the simulated stack some
    // scenario has to load: if neither source names one and demo.json cannot be read, the run ends
    // with kBadScenario.
    std::string scenario = vireo_host::BesideProgram("demo.json");
    if (options.scenario) {
        scenario = *options.scenario;
    } else if (const auto fromEnvironment = vireo_host::EnvironmentValue("VIREO_SCENARIO");
               fromEnvironment && !fromEnvironment->empty()) {
        scenario = *fromEnvironment;
    }
    const vireo_host::FileText file = vireo_host::ReadFileText(scenario);
    if (!file.read) {
        Complain("scenario file " + scenario + ": " + file.problem);
        return kBadScenario;
    }
    // Zeroed so that the message below is a valid, if empty, string even when the call fails
    // without writing a reason.
    char error[1024] = {};
    if (load(file.text.c_str(), error, sizeof error) != 1) {
        Complain("scenario file " + scenario + ": " + error);
        return kBadScenario;
    }
    return kSuccess;
}

// Reads a number argument; on a problem says which and gives the exit code for it.
std::optional<int> NumberProblem(const std::string& what, const std::string& text,
                                 std::int32_t& value) {
    // An empty result means that value holds the number. Otherwise the message is already printed
    // and the result is the exit code to return.
    switch (vireo_host::ReadInt32(text, value)) {
        case vireo_host::NumberReading::kRead:
            return std::nullopt;
        case vireo_host::NumberReading::kOutOfRange:
            return Usage(what + " " + text + " is outside the 32-bit range (-2147483648 to " +
                         "2147483647)");
        case vireo_host::NumberReading::kNotANumber:
            break;
    }
    return Usage(what + " needs a whole number, got \"" + text + "\"");
}

// Returns false when there is no device at the index and prints nothing then; what to say about it
// is left to the caller, since info and devices word it differently.
bool PrintDevice(const LoadedLibrary& library, std::int32_t index) {
    auto* info = VIREO_REQUIRED(library, GetDeviceInfo);
    // The capacities passed below, 256 and 32, count characters, not bytes, and must match these
    // arrays.
    vireo_host::WideChar name[256] = {};
    vireo_host::WideChar address[32] = {};
    bool paired = false;
    name[0] = 0xFFFF;  // a sentinel: untouched means no device at that index
    info(index, name, 256, address, 32, &paired);
    // 0xFFFF is a Unicode noncharacter, so a real name does not start with it. A device with an
    // empty name sets name[0] to 0 and is still printed.
    if (name[0] == 0xFFFF) {
        return false;
    }
    std::cout << index << "\t" << vireo_host::Utf16ToUtf8(name) << "\t"
              << vireo_host::Utf16ToUtf8(address) << "\t" << (paired ? "paired" : "not paired")
              << std::endl;
    return true;
}

// How many arguments each command takes, so that a missing one is named.
struct CommandShape {
    const char* name;
    std::size_t arguments;
    const char* needs;  // what the arguments are, for the message when they are missing
};
// json and report are absent because their argument is optional; ShapeProblem handles them before
// it searches this table. Each name here except stress needs its own branch in Run: a name without
// one would fall through to the stress code, which reads two arguments.
constexpr CommandShape kCommands[] = {
    {"list", 0, ""},
    {"count", 0, ""},
    {"info", 1, "a device index"},
    {"devices", 0, ""},
    {"connect", 1, "an address"},
    {"manufacturer", 1, "an address"},
    {"battery", 1, "an address"},
    {"service", 2, "an address and a service UUID"},
    {"clear-cache", 0, ""},
    {"stress", 2, "a thread count and seconds"},
};

// Needs a command that is not empty; main checks that first. An empty result guarantees that the
// arguments Run reads by index are there.
std::optional<int> ShapeProblem(const std::vector<std::string>& command) {
    const std::string& name = command[0];
    const std::size_t given = command.size() - 1;
    if (name == "json" || name == "report") {
        // Since --pretty is the only argument let through, Run can take a command size of 2 to
        // mean pretty printing.
        if (given == 0 || (given == 1 && command[1] == "--pretty")) {
            return std::nullopt;
        }
        return Usage(name + " takes only --pretty");
    }
    for (const CommandShape& shape : kCommands) {
        if (name != shape.name) {
            continue;
        }
        if (given == shape.arguments) {
            return std::nullopt;
        }
        if (shape.arguments == 0) {
            return Usage(name + " takes no arguments");
        }
        // For example, service with one argument gives 1 < 2 and "service needs an address and a
        // service UUID"; with three it gives "service takes only" and the same words.
        return Usage(name + (given < shape.arguments ? " needs " : " takes only ") + shape.needs);
    }
    return Usage("unknown command: " + name);
}

// The commands whose export may scan, during which a status line can show.
bool Scans(const std::vector<std::string>& command) {
    static const std::string kScanning[] = {"list", "count", "info", "devices", "json", "report"};
    for (const std::string& name : kScanning) {
        // The command can be empty here: main also asks when only --version was given.
        if (!command.empty() && command[0] == name) {
            return true;
        }
    }
    return false;
}

// Plain output passes the library's text on unchanged. Pretty output parses it and indents by two
// spaces; ordered_json keeps the keys in the library's order, where the plain json type would sort
// them.
void PrintDocument(const char* document, bool pretty) {
    if (pretty) {
        std::cout << nlohmann::ordered_json::parse(document).dump(2) << std::endl;
    } else {
        std::cout << document << std::endl;
    }
}

// After a listing: why the list is empty or partial, from the scan report, and the exit code
// that says the same. A library without the extension (an older one) says nothing more.
int Explained(const LoadedLibrary& library, bool say) {
    auto* report = VIREO_HOST_EXPORT(library, GetScanReportJSON);
    if (report == nullptr) {
        return kSuccess;
    }
    // Has to come after the listing call, because the report describes the scan behind that list.
    const vireo_host::Explanation explanation = vireo_host::ExplainScanReport(report());
    // The listing is flushed first so that the explanation follows it when both streams lead to
    // the same place.
    std::cout.flush();
    // The report command passes false: its document is already on standard output, so only the
    // exit code is wanted.
    if (say && !explanation.line.empty()) {
        vireo_host::WriteHostMessage(explanation.line);
    }
    return explanation.exitCode;
}

int Run(const LoadedLibrary& library, const std::vector<std::string>& command) {
    const std::string& name = command[0];
    // A named object, so it lives until Run returns and spans every export call below; a temporary
    // would end at its own semicolon.
    const vireo_host::ScanUnderWay scanning;
    if (name == "list") {
        VIREO_REQUIRED(library, SearchBluetoothDevices)();
        return Explained(library, true);
    }
    if (name == "count") {
        std::cout << VIREO_REQUIRED(library, GetDeviceCount)() << std::endl;
        return Explained(library, true);
    }
    if (name == "report") {
        // Called only to obtain the list; the count is dropped. Without it the report would not be
        // about a list this command asked for.
        VIREO_REQUIRED(library, GetDeviceCount)();
        PrintDocument(VIREO_REQUIRED(library, GetScanReportJSON)(), command.size() == 2);
        return Explained(library, false);
    }
    if (name == "info") {
        std::int32_t index = 0;
        // The index is read before the export is looked up or called, so a malformed number does
        // not start a scan.
        if (const auto problem = NumberProblem("the device index", command[1], index)) {
            return *problem;
        }
        if (!PrintDevice(library, index)) {
            Complain("no device at index " + std::to_string(index));
            return kNegativeAnswer;
        }
        return kSuccess;
    }
    if (name == "devices") {
        const std::int32_t count = VIREO_REQUIRED(library, GetDeviceCount)();
        for (std::int32_t index = 0; index < count; ++index) {
            // The count of a scan that ran past its wait is longer than the list the cache
            // keeps, and the reads come from the cache: the list ends where a read finds nothing.
            if (!PrintDevice(library, index)) {
                // Indexes start at 0, so the first one that fails equals the number of devices
                // printed. With a count of 5 and a failed read at index 3, devices 0, 1 and 2 are
                // out and the message says 3. The exit code still comes from Explained.
                Complain("the scan counted " + std::to_string(count) + " devices; the list it " +
                         "left for 30 s holds " + std::to_string(index) +
                         " (a search ran past its wait)");
                break;
            }
        }
        return Explained(library, true);
    }
    if (name == "connect") {
        const WideText address = vireo_host::Utf8ToUtf16(command[1]);
        const bool result = VIREO_REQUIRED(library, ConnectDevice)(address.c_str());
        std::cout << (result ? "true" : "false") << std::endl;
        return result ? kSuccess : kNegativeAnswer;
    }
    if (name == "json") {
        PrintDocument(VIREO_REQUIRED(library, GetDevicesJSON)(), command.size() == 2);
        return Explained(library, true);
    }
    if (name == "manufacturer") {
        const WideText address = vireo_host::Utf8ToUtf16(command[1]);
        vireo_host::WideChar buffer[64] = {};
        const bool found =
            VIREO_REQUIRED(library, BLE_GetDeviceManufacturer)(address.c_str(), buffer, 64);
        // Printed whatever the answer, so a script gets a line either way and tells the cases
        // apart by the exit code.
        std::cout << vireo_host::Utf16ToUtf8(buffer) << std::endl;
        return found ? kSuccess : kNegativeAnswer;
    }
    if (name == "battery") {
        const WideText address = vireo_host::Utf8ToUtf16(command[1]);
        std::cout << VIREO_REQUIRED(library, BLE_GetDeviceBatteryLevel)(address.c_str())
                  << std::endl;
        return kSuccess;
    }
    if (name == "service") {
        const WideText address = vireo_host::Utf8ToUtf16(command[1]);
        const WideText service = vireo_host::Utf8ToUtf16(command[2]);
        const bool offered =
            VIREO_REQUIRED(library, BLE_CheckDeviceService)(address.c_str(), service.c_str());
        std::cout << (offered ? "true" : "false") << std::endl;
        return kSuccess;
    }
    if (name == "clear-cache") {
        const bool cleared = VIREO_REQUIRED(library, BLE_ClearDeviceCache)();
        std::cout << (cleared ? "true" : "false") << std::endl;
        return kSuccess;
    }
    // stress, the last of the shapes
    std::int32_t threads = 0;
    std::int32_t seconds = 0;
    // Both numbers must be read before their ranges are compared; || stops at the first failure.
    // The limits are inclusive: 256 threads and 0 seconds pass, 257 threads do not.
    if (vireo_host::ReadInt32(command[1], threads) != vireo_host::NumberReading::kRead ||
        vireo_host::ReadInt32(command[2], seconds) != vireo_host::NumberReading::kRead ||
        threads < 1 || threads > 256 || seconds < 0 || seconds > 3600) {
        return Usage("stress needs a thread count (1 to 256) and seconds (0 to 3600)");
    }
    return vireo_host::RunStress(library, threads, seconds);
}

int LoadAndRun(const Options& options) {
    const std::string path = LibraryPath(options);
    LoadedLibrary library = vireo_host::OpenLibrary(path);
    if (library.handle == nullptr) {
        Complain("cannot load the library " + path + ": " + library.error);
        Complain(
            "name the library to load with --library PATH or the VIREO_LIBRARY environment "
            "variable");
        return kNoLibrary;
    }
    int result = kSuccess;
    // A version query skips the scenario, so a missing or broken scenario file does not stop it.
    if (options.version) {
        std::cout << "library " << vireo_host::LibraryVersion(library) << std::endl;
    } else {
        result = LoadScenario(library, options);
        // The scenario has to be in place before the first export call, which may already scan.
        if (result == kSuccess) {
            result = Run(library, options.command);
        }
    }
    // Everything buffered goes out before the library is unloaded, std::cout first, since by
    // default it feeds the C stream flushed after it.
    std::cout.flush();
    std::fflush(stdout);
    vireo_host::CloseLibrary(library);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::string problem;
    const std::optional<Options> options =
        vireo_host::ParseOptions(vireo_host::ProgramArguments(argc, argv), problem);
    if (!options) {
        return Usage(problem);
    }
    // Help is answered before the library is looked for, so it works without one.
    if (!options->command.empty() &&
        (options->command[0] == "--help" || options->command[0] == "-h" ||
         options->command[0] == "help")) {
        std::cout << kUsageText;
        return kSuccess;
    }
    if (options->version) {
        // Printed before the library is opened, so the program's own version appears even if
        // loading then fails. With --version the command is neither checked nor run.
        std::cout << "vireo " << VIREO_VERSION_STRING << std::endl;
    } else if (options->command.empty()) {
        // Argument counts are checked here, before any loading, so a wrong count gives kUsage even
        // where no library is installed. Number values are checked later, in Run.
        return Usage("no command given");
    } else if (const auto shapeProblem = ShapeProblem(options->command)) {
        return *shapeProblem;
    }
    // The library's lines are readable by default wherever the terminal takes UTF-8.
    const std::string messages = options->messages.value_or(
        vireo_host::ConsoleTakesUtf8() ? std::string("utf8") : std::string("raw"));
    const vireo_host::RelayMode mode = messages == "en"     ? vireo_host::RelayMode::kEnglish
                                       : messages == "utf8" ? vireo_host::RelayMode::kUtf8
                                                            : vireo_host::RelayMode::kRaw;
    // Declared outside LoadAndRun so that both relays outlast CloseLibrary: lines written while
    // the library unloads still pass through them.
    const vireo_host::StatusRelay status(mode, !options->quiet && Scans(options->command));
    // Only one of the two may redirect standard error. With an active status relay this one gets
    // kRaw, which makes its constructor return without a pipe or a thread; otherwise it does the
    // conversion itself. Being declared last, it is undone first.
    const vireo_host::MessageRelay relay(status.Active() ? vireo_host::RelayMode::kRaw : mode);
    return LoadAndRun(*options);
}
