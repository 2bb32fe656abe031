/* Lists the devices this computer sees, prints the JSON document, and names one device's maker.
 * Build against an installed vireo: cc list_devices.c $(pkg-config --cflags --libs vireo) */
#include <stdio.h>
#include <vireo.h>
#include <vireo_utf8.h> /* vireo's texts are UTF-16; the terminal wants UTF-8 */
#ifdef _WIN32
#include <windows.h>
#endif

int main(void) {
    vireo_char name[256], address[18], maker[21];
    char name_utf8[VIREO_UTF8_SIZE(256)], address_utf8[VIREO_UTF8_SIZE(18)];
    char maker_utf8[VIREO_UTF8_SIZE(21)];
    bool paired = false;
    int32_t count, index;

#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8); /* a console shows the UTF-8 below as text */
#endif
    count = GetDeviceCount(); /* scans (seconds), or answers from the 30-second cache */
    for (index = 0; index < count; ++index) {
        address[0] = 0;
        GetDeviceInfo(index, name, 256, address, 18, &paired);
        if (address[0] == 0) {
            break; /* nothing written: the cache holds a shorter list than the count's scan */
        }
        printf("%d\t%s\t%s\t%s\n", (int)index, vireo_utf8(name, name_utf8, sizeof name_utf8),
               vireo_utf8(address, address_utf8, sizeof address_utf8),
               paired ? "paired" : "not paired");
    }
    puts(GetDevicesJSON()); /* UTF-8, owned by the library: valid until the next call */
    if (BLE_GetDeviceManufacturer(VIREO_TEXT("00:1A:7D:0A:0B:0C"), maker, 21)) {
        puts(vireo_utf8(maker, maker_utf8, sizeof maker_utf8)); /* Samsung Electronics */
    }
    return 0;
}
