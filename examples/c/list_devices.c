/* Lists the devices this computer sees, prints the JSON document, and names one device's maker.
 * Build against an installed vireo: cc list_devices.c $(pkg-config --cflags --libs vireo) */
#include <stdio.h>
#include <vireo.h>
#ifdef _WIN32
#include <windows.h>
#endif

/* vireo's texts are UTF-16; the terminal wants UTF-8, at most 3 bytes per UTF-16 unit. A text
 * that does not fit is cut at a whole character; unpaired surrogates become U+FFFD. */
static const char* to_utf8(const vireo_char* text, char* out, size_t size) {
    size_t used = 0;
    while (*text != 0) {
        unsigned long code = (unsigned long)*text;
        size_t units = 1, bytes;
        if (code >= 0xD800 && code < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + ((unsigned long)text[1] - 0xDC00);
            units = 2;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
        bytes = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (used + bytes >= size) {
            break;
        }
        if (bytes == 1) {
            out[used++] = (char)code;
        } else {
            static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
            size_t i;
            for (i = bytes - 1; i > 0; --i) {
                out[used + i] = (char)(0x80 | (code & 0x3F));
                code >>= 6;
            }
            out[used] = (char)(lead[bytes] | code);
            used += bytes;
        }
        text += units;
    }
    out[used] = '\0';
    return out;
}

int main(void) {
    vireo_char name[256], address[18], maker[21];
    char name_utf8[3 * 256 + 1], address_utf8[3 * 18 + 1], maker_utf8[3 * 21 + 1];
    bool paired = false;
    int32_t count, index;

#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8); /* a console shows the UTF-8 below as text */
#endif
    count = GetDeviceCount(); /* scans (seconds), or answers from the 30-second cache */
    for (index = 0; index < count; ++index) {
        GetDeviceInfo(index, name, 256, address, 18, &paired);
        printf("%d\t%s\t%s\t%s\n", (int)index, to_utf8(name, name_utf8, sizeof name_utf8),
               to_utf8(address, address_utf8, sizeof address_utf8),
               paired ? "paired" : "not paired");
    }
    puts(GetDevicesJSON()); /* UTF-8, owned by the library: valid until the next call */
    if (BLE_GetDeviceManufacturer(VIREO_TEXT("00:1A:7D:0A:0B:0C"), maker, 21)) {
        puts(to_utf8(maker, maker_utf8, sizeof maker_utf8)); /* Samsung Electronics */
    }
    return 0;
}
