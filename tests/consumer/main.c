/* Calls all nine exports through the installed header and library and checks the answers that do
 * not depend on the devices present. Exit code 0 when all hold. */
#include <stdio.h>
#include <string.h>
#include <vireo.h>

#if defined(_WIN32)
/* The text arguments need 16-bit units on every platform: L gives them on Windows, while wchar_t
   is usually wider elsewhere, so u is used there. */
#define TEXT_OF(literal) L##literal
#else
#define TEXT_OF(literal) u##literal
#endif

static int failures = 0;

/* Counts a failure and carries on, so that one run reports them all; main turns the count into the
   exit code. */
static void check(int condition, const char* what) {
    if (!condition) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

/* Stops at the first difference or at the end of a. The last comparison then holds only if both
   stand on their terminator, so "AB" and "ABC" differ. */
static int same_text(const vireo_char* a, const vireo_char* b) {
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

int main(void) {
    const vireo_char* address = TEXT_OF("00:1A:7D:0A:0B:0C");
    /* "Samsung Electronics" has 19 units and needs 20 with its terminator. */
    vireo_char maker[21];
    vireo_char name[64];
    vireo_char text[18];
    bool paired = false;
    int32_t count = GetDeviceCount();
    const char* json = GetDevicesJSON();

    check(count >= 0, "GetDeviceCount is never negative");
    if (count > 0) {
        /* Emptied first, so that only a write by the call can make the check pass. */
        text[0] = 0;
        GetDeviceInfo(0, name, 64, text, 18, &paired);
        check(text[0] != 0, "GetDeviceInfo writes the first device's address");
    }
    /* The test for '[' has to come before the one for ']': it rules out an empty text, for which
       strlen(json) - 1 would wrap round. */
    check(json != NULL && json[0] == '[' && json[strlen(json) - 1] == ']',
          "GetDevicesJSON returns a JSON array");
    check(BLE_GetDeviceManufacturer(address, maker, 21), "BLE_GetDeviceManufacturer answers");
    check(same_text(maker, TEXT_OF("Samsung Electronics")), "the Samsung prefix is known");
    check(!BLE_GetDeviceManufacturer(NULL, maker, 21), "a null address gives false");
    check(BLE_ClearDeviceCache(), "BLE_ClearDeviceCache returns true");
    check(BLE_GetDeviceBatteryLevel(NULL) == -1, "a null address has no battery level");
    {
        int32_t level = BLE_GetDeviceBatteryLevel(address);
        check(level >= 1 && level <= 100, "a battery level is 1 to 100");
    }
    check(BLE_CheckDeviceService(address, TEXT_OF("1800")), "1800 is always offered");
    check(!BLE_CheckDeviceService(address, TEXT_OF("180f")), "lower-case 180f is not");
    check(ConnectDevice(address), "ConnectDevice returns true");
    SearchBluetoothDevices();
    printf("devices: %d\njson: %s\n", (int)count, json);
    printf("%s\n", failures == 0 ? "consumer: all checks hold" : "consumer: checks failed");
    return failures == 0 ? 0 : 1;
}
