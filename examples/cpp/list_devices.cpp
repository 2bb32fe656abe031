// Lists the devices this computer sees, prints the JSON document, and names one device's maker.
// Build against an installed vireo with CMake: find_package(vireo 0.1 REQUIRED) and
// target_link_libraries(app PRIVATE vireo::vireo).
#include <vireo.h>
#include <vireo_utf8.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// vireo's texts are UTF-16 in a buffer of N units; the terminal wants UTF-8.
template <std::size_t N>
std::string Utf8(const std::array<vireo_char, N>& text) {
    std::array<char, VIREO_UTF8_SIZE(N)> utf8{};
    return vireo_utf8(text.data(), utf8.data(), utf8.size());
}

}  // namespace

int main() {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);  // a console shows the UTF-8 below as text
#endif
    const std::int32_t count = GetDeviceCount();  // scans (seconds), or answers from the cache
    for (std::int32_t index = 0; index < count; ++index) {
        std::array<vireo_char, 256> name{};
        std::array<vireo_char, 18> address{};
        bool paired = false;
        GetDeviceInfo(index, name.data(), static_cast<std::int32_t>(name.size()), address.data(),
                      static_cast<std::int32_t>(address.size()), &paired);
        if (address[0] == 0) {
            break;  // nothing written: the cache holds a shorter list than the count's scan
        }
        std::cout << index << '\t' << Utf8(name) << '\t' << Utf8(address) << '\t'
                  << (paired ? "paired" : "not paired") << '\n';
    }
    // UTF-8, owned by the library: copy it before the next call from any thread.
    const std::string document = GetDevicesJSON();
    std::cout << document << '\n';
    std::array<vireo_char, 21> maker{};
    if (BLE_GetDeviceManufacturer(VIREO_TEXT("00:1A:7D:0A:0B:0C"), maker.data(),
                                  static_cast<std::int32_t>(maker.size()))) {
        std::cout << Utf8(maker) << '\n';  // Samsung Electronics
    }
    return 0;
}
