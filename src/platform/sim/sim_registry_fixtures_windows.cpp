// The scenario's device interfaces as registry fixtures, for the platform's own setup API.
//
// The setup API lists the interfaces of a class from
// HKLM\System\CurrentControlSet\Control\DeviceClasses\{class}: one subkey per interface, named
// "##?#<instance id, '\' as '#'>#{class}", with the value DeviceInstance, a subkey "#" with
// SymbolicLink, and "#\Control" with Linked (1: present). The device behind it is
// HKLM\System\CurrentControlSet\Enum\<instance id>, with ClassGUID and the properties that the
// discovery reads (FriendlyName, DeviceDesc, HardwareID). Interfaces come in key-name order, so
// the instance ids number the interfaces in scenario order.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/sim/sim_interface_classes.h"
#include "platform/sim/sim_registry_fixtures.h"
#include "platform/sim/sim_state.h"

namespace vireo::sim {
namespace {

constexpr wchar_t kDeviceClassesPath[] = L"System\\CurrentControlSet\\Control\\DeviceClasses\\";
constexpr wchar_t kEnumPath[] = L"System\\CurrentControlSet\\Enum\\";
// Every fixture device is enumerated under this name, so fixtures are told apart from the
// system's own devices and can be removed as a whole, also those of a run that ended early.
constexpr wchar_t kEnumerator[] = L"VIREOSIM";
// In lower case, as the platform names the class keys.
std::wstring GuidText(const GUID& guid) {
    wchar_t text[40];
    std::swprintf(text, std::size(text), L"{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

// The middle part of the instance ids of a class's fixture devices.
std::wstring BusOf(const SimClassKey& cls) {
    return std::wstring(cls.scenarioKey.begin(), cls.scenarioKey.end());
}

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using OwnedKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Fixture keys are volatile: they vanish with the registry's session and never reach the
// prefix's files.
OwnedKey CreateKey(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return nullptr;
    }
    return OwnedKey(key);
}

bool SetValue(HKEY key, const wchar_t* name, DWORD type, const std::wstring& data) {
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// A REG_SZ value: the text and its terminator, so an empty text reads as an empty text.
bool SetText(HKEY key, const wchar_t* name, const std::u16string& text) {
    std::wstring data(text.begin(), text.end());
    data.push_back(L'\0');
    return SetValue(key, name, REG_SZ, data);
}

bool SetTextList(HKEY key, const wchar_t* name, const std::vector<std::u16string>& texts) {
    std::wstring data;
    for (const auto& text : texts) {
        data.append(text.begin(), text.end());
        data.push_back(L'\0');
    }
    data.push_back(L'\0');
    return SetValue(key, name, REG_MULTI_SZ, data);
}

bool SetNumber(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& unit : text) {
        unit = static_cast<wchar_t>(std::towlower(unit));
    }
    return text;
}

// "VIREOSIM\BT\000003" becomes "vireosim#bt#000003": the form the interface keys and symbolic
// links name their device with.
std::wstring LinkForm(const std::wstring& instanceId) {
    std::wstring form = Lower(instanceId);
    for (wchar_t& unit : form) {
        if (unit == L'\\') {
            unit = L'#';
        }
    }
    return form;
}

// Six digits, zero-padded: the key names then sort in scenario order.
std::wstring InterfaceNumber(std::size_t index) {
    std::wstring digits = std::to_wstring(index);
    return std::wstring(digits.size() < 6 ? 6 - digits.size() : 0, L'0') + digits;
}

bool WriteDevice(const std::wstring& instanceId, const SimInterface& item) {
    const OwnedKey device = CreateKey(kEnumPath + instanceId);
    // Devices of every interface class are installed in the Bluetooth setup class.
    if (!device ||
        !SetValue(device.get(), L"ClassGUID", REG_SZ, GuidText(kBluetoothSetupClass) + L'\0')) {
        return false;
    }
    bool written = true;
    if (item.friendlyName) {
        written = written && SetText(device.get(), L"FriendlyName", *item.friendlyName);
    }
    if (item.description) {
        written = written && SetText(device.get(), L"DeviceDesc", *item.description);
    }
    if (item.hardwareIds) {
        written = written && SetTextList(device.get(), L"HardwareID", *item.hardwareIds);
    }
    return written;
}

bool WriteInterface(const SimClassKey& cls, const std::wstring& instanceId,
                    const SimInterface& item) {
    const std::wstring guid = GuidText(cls.identifier);
    const std::wstring interfacePath =
        std::wstring(kDeviceClassesPath) + guid + L"\\##?#" + LinkForm(instanceId) + L"#" + guid;
    const OwnedKey entry = CreateKey(interfacePath);
    const OwnedKey reference = CreateKey(interfacePath + L"\\#");
    const OwnedKey control = CreateKey(interfacePath + L"\\#\\Control");
    return entry && reference && control &&
           SetValue(entry.get(), L"DeviceInstance", REG_SZ, instanceId + L'\0') &&
           SetValue(reference.get(), L"SymbolicLink", REG_SZ,
                    L"\\\\?\\" + LinkForm(instanceId) + L"#" + guid + L'\0') &&
           SetNumber(control.get(), L"Linked", item.present ? 1 : 0);
}

// Names of the class key's subkeys that are fixtures.
std::vector<std::wstring> FixtureInterfaceKeys(HKEY classKey) {
    const std::wstring prefix = L"##?#" + Lower(kEnumerator) + L"#";
    std::vector<std::wstring> names;
    for (DWORD index = 0;; ++index) {
        wchar_t name[512];
        DWORD length = static_cast<DWORD>(std::size(name));
        if (RegEnumKeyExW(classKey, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        const std::wstring text(name, length);
        if (Lower(text).starts_with(prefix)) {
            names.push_back(text);
        }
    }
    return names;
}

void RemoveFixtures() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kEnumPath) + kEnumerator).c_str());
    for (const SimClassKey& cls : kSimInterfaceClasses) {
        HKEY opened = nullptr;
        const std::wstring classPath = kDeviceClassesPath + GuidText(cls.identifier);
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, classPath.c_str(), 0, KEY_ALL_ACCESS, &opened) !=
            ERROR_SUCCESS) {
            continue;
        }
        const OwnedKey classKey(opened);
        for (const std::wstring& name : FixtureInterfaceKeys(classKey.get())) {
            RegDeleteTreeW(classKey.get(), name.c_str());
        }
    }
}

// Whether the registry may hold fixtures of this process or of an earlier run.
bool mayHoldFixtures = true;

}  // namespace

void InstallInterfaceFixtures(const Scenario& scenario) {
    if (mayHoldFixtures) {
        RemoveFixtures();
        mayHoldFixtures = false;
    }
    for (std::size_t row = 0; row < kSimInterfaceClassCount; ++row) {
        const SimClassKey& cls = kSimInterfaceClasses[row];
        const auto& interfaces = scenario.interfaceClasses[row].interfaces;
        for (std::size_t index = 0; index < interfaces.size(); ++index) {
            const std::wstring instanceId =
                std::wstring(kEnumerator) + L"\\" + BusOf(cls) + L"\\" + InterfaceNumber(index);
            mayHoldFixtures = true;
            if (!WriteDevice(instanceId, interfaces[index]) ||
                !WriteInterface(cls, instanceId, interfaces[index])) {
                std::fprintf(stderr, "vireo simulator: cannot write the registry fixture %ls\n",
                             instanceId.c_str());
            }
        }
    }
}

bool SetupApiIsSimulated() {
    return false;
}

namespace {

// Every program of a Wine session shares one registry, and the scans of one program would see
// the fixtures of another that runs at the same time. So one simulator at a time holds the
// fixtures: from its load until its process ends, when the system releases the mutex (also
// after a crash). The handle stays open for the whole process on purpose.
constexpr wchar_t kFixturesMutexName[] = L"Local\\vireo-simulator-registry-fixtures";
constexpr DWORD kFixturesWaitMs = 10 * 60 * 1000;

void TakeFixturesForThisProcess() {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, kFixturesMutexName);
    if (mutex == nullptr) {
        std::fprintf(stderr, "vireo simulator: no fixtures lock (error %lu)\n", GetLastError());
        return;
    }
    const DWORD waited = WaitForSingleObject(mutex, kFixturesWaitMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        std::fprintf(stderr, "vireo simulator: fixtures lock not had in time; going on\n");
    }
}

// Host programs name their scenario in VIREO_SCENARIO and never call the control API, and the
// platform's setup API never passes through the simulator: the scenario, and with it the
// fixtures, must be in place as soon as the simulator is loaded, before any scan starts. This
// also clears fixtures that an earlier run left behind.
[[maybe_unused]] const bool fixturesInstalledAtLoad = [] {
    TakeFixturesForThisProcess();
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    LoadScenarioFromEnvironmentOnce(state);
    InstallInterfaceFixtures(state.scenario);
    return true;
}();

}  // namespace

}  // namespace vireo::sim
