/* A host program in C, built once for each C runtime (msvcrt and ucrt), that prepares its
 * standard output one way, opens a file of its own and then has the library write its lines, or
 * writes the same lines itself: what the runtime does with them is what the library must do.
 *
 *   console_host library|runtime SETUP HOST_FILE
 *
 * SETUP: none fclose close closehandle freopen u8text u16text wtext binary. The host writes
 * "host-before" after the setup and "host-after" at the end, each through its runtime. HOST_FILE
 * is opened with CreateFileW after the setup, so that it takes the lowest free handle value, and
 * holds "hello" before the lines are written. The library is loaded before any setup, as in a
 * host that links it or loads it at its start. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

typedef void(__cdecl* SearchFunction)(void);
typedef unsigned char(__cdecl* ConnectFunction)(const wchar_t*);
typedef void (*AnyFunction)(void);

static const wchar_t* const kLines[] = {L"开始搜索蓝牙设备...", L"找到 0 个蓝牙设备:",
                                        L"尝试连接到设备: 张伟 😀"};
static int wide = 0;

static void HostWrites(const wchar_t* text) {
    if (wide) {
        fputws(text, stdout);
        fputws(L"\n", stdout);
    } else {
        char bytes[256];
        int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
        if (length > 0) {
            fputs(bytes, stdout);
            fputs("\n", stdout);
        }
    }
    fflush(stdout);
}

static int Prepare(const char* setup) {
    if (strcmp(setup, "none") == 0) {
        return 0;
    }
    if (strcmp(setup, "fclose") == 0) {
        return fclose(stdout) == 0 ? 0 : 1;
    }
    if (strcmp(setup, "close") == 0) {
        return _close(1);
    }
    if (strcmp(setup, "closehandle") == 0) {
        return CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE)) ? 0 : 1;
    }
    if (strcmp(setup, "freopen") == 0) {
        return freopen("NUL", "w", stdout) != NULL ? 0 : 1;
    }
    wide = 1;
    if (strcmp(setup, "u8text") == 0) {
        return _setmode(1, _O_U8TEXT) == -1;
    }
    if (strcmp(setup, "u16text") == 0) {
        return _setmode(1, _O_U16TEXT) == -1;
    }
    if (strcmp(setup, "wtext") == 0) {
        return _setmode(1, _O_WTEXT) == -1;
    }
    wide = 0;
    if (strcmp(setup, "binary") == 0) {
        return _setmode(1, _O_BINARY) == -1;
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: console_host library|runtime SETUP HOST_FILE\n", stderr);
        return 2;
    }
    const int throughLibrary = strcmp(argv[1], "library") == 0;
    HMODULE library = LoadLibraryW(L"vireo.dll");
    if (library == NULL) {
        fputs("no vireo.dll\n", stderr);
        return 3;
    }
    SearchFunction search =
        (SearchFunction)(AnyFunction)GetProcAddress(library, "SearchBluetoothDevices");
    ConnectFunction connect =
        (ConnectFunction)(AnyFunction)GetProcAddress(library, "ConnectDevice");
    if (search == NULL || connect == NULL || Prepare(argv[2]) != 0) {
        fputs("setup failed\n", stderr);
        return 4;
    }
    HostWrites(L"host-before");
    wchar_t path[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, argv[3], -1, path, MAX_PATH);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE || !WriteFile(file, "hello", 5, &written, NULL)) {
        fputs("no host file\n", stderr);
        return 5;
    }
    if (throughLibrary) {
        search();
        connect(L"张伟 😀");
    } else {
        for (size_t i = 0; i < sizeof kLines / sizeof kLines[0]; ++i) {
            HostWrites(kLines[i]);
        }
    }
    CloseHandle(file);
    HostWrites(L"host-after");
    return 0;
}
