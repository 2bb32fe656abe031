// Lists the devices this computer sees, prints the JSON document, and names one device's maker.
// Build against an installed vireo with CMake: find_package(vireo 0.1 REQUIRED) and
// target_link_libraries(app PRIVATE vireo::vireo).
#include <vireo.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <string>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// vireo's texts are UTF-16; the terminal wants UTF-8. Unpaired surrogates become U+FFFD.
std::string ToUtf8(const vireo_char* text) {
    std::string out;
    for (; *text != 0; ++text) {
        char32_t code = static_cast<char16_t>(*text);
        if (code >= 0xD800 && code < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(*++text) - 0xDC00);
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
        } else if (code < 0x10000) {
            out += {static_cast<char>(0xE0 | (code >> 12)),
                    static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (code & 0x3F))};
        } else {
            out += {static_cast<char>(0xF0 | (code >> 18)),
                    static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (code & 0x3F))};
        }
    }
    return out;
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
        std::cout << index << '\t' << ToUtf8(name.data()) << '\t' << ToUtf8(address.data()) << '\t'
                  << (paired ? "paired" : "not paired") << '\n';
    }
    // UTF-8, owned by the library: copy it before the next call from any thread.
    const std::string document = GetDevicesJSON();
    std::cout << document << '\n';
    std::array<vireo_char, 21> maker{};
    if (BLE_GetDeviceManufacturer(VIREO_TEXT("00:1A:7D:0A:0B:0C"), maker.data(),
                                  static_cast<std::int32_t>(maker.size()))) {
        std::cout << ToUtf8(maker.data()) << '\n';  // Samsung Electronics
    }
    return 0;
}
