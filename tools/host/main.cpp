// vireo: a host program that loads the vireo library at run time and calls its exports.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "library_loader.h"
#include "stress.h"
#include "text_convert.h"

namespace {

using vireo_host::WideText;

enum ExitCode {
    kSuccess = 0,
    kNegativeAnswer = 1,
    kUsage = 2,
    kNoLibrary = 3,
    kNoExport = 4,
    kBadScenario = 5,
};

constexpr const char* kUsageText =
    R"(usage: vireo [--library PATH] [--scenario FILE] COMMAND [ARGUMENTS]

Loads the vireo library and calls one of its exports.

commands:
  list                       print the device listing (SearchBluetoothDevices)
  count                      print the number of devices (GetDeviceCount)
  info INDEX                 print name, address and paired state of one device (GetDeviceInfo)
  devices                    print every device, one line each: index, name, address, paired
  connect ADDRESS            announce a connection attempt (ConnectDevice)
  json [--pretty]            print the JSON document of devices and adapters (GetDevicesJSON)
  manufacturer ADDRESS       print the maker named by the address (BLE_GetDeviceManufacturer)
  battery ADDRESS            print the simulated battery level (BLE_GetDeviceBatteryLevel)
  service ADDRESS UUID       print whether the device offers a service (BLE_CheckDeviceService)
  clear-cache                empty the manufacturer cache (BLE_ClearDeviceCache)
  stress THREADS SECONDS     call all nine exports from THREADS threads for SECONDS and check
                             every answer; a summary goes to standard error

options:
  --library PATH    the library to load (default: beside this program, then VIREO_LIBRARY, then
                    the system loader's search)
  --scenario FILE   the scenario the simulated Bluetooth stack plays (default: demo.json beside
                    this program, when the library runs over the simulated stack)
  --help            this text

exit codes: 0 done, 1 the export answered no (stress: a wrong answer), 2 bad arguments, 3 library not loaded,
            4 export missing, 5 scenario not loaded
)";

struct Options {
    std::string library;
    std::string scenario;
    std::vector<std::string> command;
};

std::optional<Options> ParseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--library" || argument == "--scenario") && options.command.empty()) {
            if (i + 1 >= argc) {
                std::cerr << "vireo: " << argument << " needs a value\n";
                return std::nullopt;
            }
            (argument == "--library" ? options.library : options.scenario) = argv[++i];
        } else {
            options.command.push_back(argument);
        }
    }
    return options;
}

bool FileExists(const std::string& path) {
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
        return true;
    }
    return false;
}

std::string LibraryPath(const Options& options) {
    if (!options.library.empty()) {
        return options.library;
    }
    const std::string beside = vireo_host::ProgramFolder() + "/" + vireo_host::DefaultLibraryName();
    if (FileExists(beside)) {
        return beside;
    }
    if (const char* fromEnvironment = std::getenv("VIREO_LIBRARY")) {
        return fromEnvironment;
    }
    // An installed program finds the library where the system loader looks (its own run path,
    // lib/ of the same prefix, included).
    return vireo_host::DefaultLibraryName();
}

template <typename Function>
Function* Export(const vireo_host::LoadedLibrary& library, const char* name) {
    void* address = vireo_host::FindExport(library, name);
    if (address == nullptr) {
        std::cerr << "vireo: the library has no export named " << name << "\n";
        std::exit(kNoExport);
    }
    return reinterpret_cast<Function*>(address);
}

int LoadScenario(const vireo_host::LoadedLibrary& library, const Options& options) {
    using LoadFile = int(const char*, char*, int);
    auto* load = reinterpret_cast<LoadFile*>(
        vireo_host::FindSimulatorFunction(library, "SimLoadScenarioFile"));
    std::string scenario = options.scenario;
    if (load == nullptr) {
        if (!scenario.empty()) {
            std::cerr << "vireo: --scenario needs the simulated Bluetooth stack, and this library "
                         "runs over the system's\n";
            return kBadScenario;
        }
        return kSuccess;
    }
    if (scenario.empty()) {
        if (std::getenv("VIREO_SCENARIO") != nullptr) {
            return kSuccess;  // the simulated stack reads it itself
        }
        scenario = vireo_host::ProgramFolder() + "/demo.json";
    }
    char error[1024] = {};
    if (load(scenario.c_str(), error, sizeof error) != 1) {
        std::cerr << "vireo: " << error << "\n";
        return kBadScenario;
    }
    return kSuccess;
}

bool ParseIndex(const std::string& text, std::int32_t& index) {
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used, 10);
        if (used != text.size() || value < INT32_MIN || value > INT32_MAX) {
            return false;
        }
        index = static_cast<std::int32_t>(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int Usage(const std::string& problem) {
    std::cerr << "vireo: " << problem << "\n(see vireo --help)\n";
    return kUsage;
}

using CountFunction = std::int32_t VIREO_HOST_CALL();
using InfoFunction = void VIREO_HOST_CALL(std::int32_t, vireo_host::WideChar*, std::int32_t,
                                          vireo_host::WideChar*, std::int32_t, bool*);

bool PrintDevice(const vireo_host::LoadedLibrary& library, std::int32_t index) {
    auto* info = Export<InfoFunction>(library, "GetDeviceInfo");
    vireo_host::WideChar name[256] = {};
    vireo_host::WideChar address[32] = {};
    bool paired = false;
    name[0] = 0xFFFF;  // a sentinel: untouched means no device at that index
    info(index, name, 256, address, 32, &paired);
    if (name[0] == 0xFFFF) {
        return false;
    }
    std::cout << index << "\t" << vireo_host::Utf8Of(name) << "\t" << vireo_host::Utf8Of(address)
              << "\t" << (paired ? "paired" : "not paired") << std::endl;
    return true;
}

int Run(const vireo_host::LoadedLibrary& library, const std::vector<std::string>& command) {
    const std::string& name = command[0];
    const std::size_t arguments = command.size() - 1;
    auto needs = [&](std::size_t count) { return arguments == count; };

    if (name == "list" && needs(0)) {
        Export<void VIREO_HOST_CALL()>(library, "SearchBluetoothDevices")();
        return kSuccess;
    }
    if (name == "count" && needs(0)) {
        std::cout << Export<CountFunction>(library, "GetDeviceCount")() << std::endl;
        return kSuccess;
    }
    if (name == "info" && needs(1)) {
        std::int32_t index = 0;
        if (!ParseIndex(command[1], index)) {
            return Usage("info needs a whole number, got \"" + command[1] + "\"");
        }
        if (!PrintDevice(library, index)) {
            std::cerr << "vireo: no device at index " << index << "\n";
            return kNegativeAnswer;
        }
        return kSuccess;
    }
    if (name == "devices" && needs(0)) {
        const std::int32_t count = Export<CountFunction>(library, "GetDeviceCount")();
        for (std::int32_t index = 0; index < count; ++index) {
            PrintDevice(library, index);
        }
        return kSuccess;
    }
    if (name == "connect" && needs(1)) {
        const WideText address = vireo_host::WideOf(command[1]);
        const bool result = Export<bool VIREO_HOST_CALL(const vireo_host::WideChar*)>(
            library, "ConnectDevice")(address.c_str());
        std::cout << (result ? "true" : "false") << std::endl;
        return result ? kSuccess : kNegativeAnswer;
    }
    if (name == "json" && (needs(0) || (needs(1) && command[1] == "--pretty"))) {
        const char* document = Export<const char * VIREO_HOST_CALL()>(library, "GetDevicesJSON")();
        if (needs(1)) {
            std::cout << nlohmann::ordered_json::parse(document).dump(2) << std::endl;
        } else {
            std::cout << document << std::endl;
        }
        return kSuccess;
    }
    if (name == "manufacturer" && needs(1)) {
        const WideText address = vireo_host::WideOf(command[1]);
        vireo_host::WideChar buffer[64] = {};
        const bool found = Export<bool VIREO_HOST_CALL(const vireo_host::WideChar*,
                                                       vireo_host::WideChar*, std::int32_t)>(
            library, "BLE_GetDeviceManufacturer")(address.c_str(), buffer, 64);
        std::cout << vireo_host::Utf8Of(buffer) << std::endl;
        return found ? kSuccess : kNegativeAnswer;
    }
    if (name == "battery" && needs(1)) {
        const WideText address = vireo_host::WideOf(command[1]);
        std::cout << Export<std::int32_t VIREO_HOST_CALL(const vireo_host::WideChar*)>(
                         library, "BLE_GetDeviceBatteryLevel")(address.c_str())
                  << std::endl;
        return kSuccess;
    }
    if (name == "service" && needs(2)) {
        const WideText address = vireo_host::WideOf(command[1]);
        const WideText service = vireo_host::WideOf(command[2]);
        const bool offered =
            Export<bool VIREO_HOST_CALL(const vireo_host::WideChar*, const vireo_host::WideChar*)>(
                library, "BLE_CheckDeviceService")(address.c_str(), service.c_str());
        std::cout << (offered ? "true" : "false") << std::endl;
        return kSuccess;
    }
    if (name == "clear-cache" && needs(0)) {
        const bool cleared = Export<bool VIREO_HOST_CALL()>(library, "BLE_ClearDeviceCache")();
        std::cout << (cleared ? "true" : "false") << std::endl;
        return kSuccess;
    }
    if (name == "stress" && needs(2)) {
        std::int32_t threads = 0;
        std::int32_t seconds = 0;
        if (!ParseIndex(command[1], threads) || !ParseIndex(command[2], seconds) || threads < 1 ||
            threads > 256 || seconds < 0 || seconds > 3600) {
            return Usage("stress needs a thread count (1 to 256) and seconds (0 to 3600)");
        }
        return vireo_host::RunStress(library, threads, seconds);
    }
    return Usage("unknown command or wrong number of arguments: " + name);
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        return kUsage;
    }
    if (options->command.empty()) {
        return Usage("no command given");
    }
    if (options->command[0] == "--help" || options->command[0] == "-h" ||
        options->command[0] == "help") {
        std::cout << kUsageText;
        return kSuccess;
    }
    const std::string path = LibraryPath(*options);
    vireo_host::LoadedLibrary library = vireo_host::OpenLibrary(path);
    if (library.handle == nullptr) {
        std::cerr << "vireo: cannot load the library " << path << ": " << library.error << "\n";
        return kNoLibrary;
    }
    int result = LoadScenario(library, *options);
    if (result == kSuccess) {
        result = Run(library, options->command);
    }
    std::cout.flush();
    std::fflush(stdout);
    vireo_host::CloseLibrary(library);
    return result;
}
