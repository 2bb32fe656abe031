/* A host program with no C runtime DLL at all, as a program whose runtime is linked in looks to
 * the library: only the standard handles are left to write to. It takes the arguments of
 * console_host.c, with the setups that need no runtime (none, closehandle); its own lines are
 * UTF-8 with CR LF, written to the standard handle. */
#include <windows.h>

#include <shellapi.h>

typedef void(__cdecl* SearchFunction)(void);
typedef unsigned char(__cdecl* ConnectFunction)(const wchar_t*);
typedef void (*AnyFunction)(void);

static const wchar_t* const kLines[] = {L"开始搜索蓝牙设备...", L"找到 0 个蓝牙设备:",
                                        L"尝试连接到设备: 张伟 😀"};

static void HostWrites(const wchar_t* text) {
    char bytes[256];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes - 2, NULL, NULL);
    if (length <= 0) {
        return;
    }
    bytes[length - 1] = '\r';
    bytes[length] = '\n';
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, (DWORD)length + 1, &written, NULL);
}

static int Run(int argc, wchar_t** argv) {
    if (argc != 4) {
        return 2;
    }
    const int throughLibrary = lstrcmpW(argv[1], L"library") == 0;
    HMODULE library = LoadLibraryW(L"vireo.dll");
    if (library == NULL) {
        return 3;
    }
    SearchFunction search =
        (SearchFunction)(AnyFunction)GetProcAddress(library, "SearchBluetoothDevices");
    ConnectFunction connect =
        (ConnectFunction)(AnyFunction)GetProcAddress(library, "ConnectDevice");
    if (search == NULL || connect == NULL) {
        return 4;
    }
    if (lstrcmpW(argv[2], L"closehandle") == 0) {
        CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
    } else if (lstrcmpW(argv[2], L"none") != 0) {
        return 4;
    }
    HostWrites(L"host-before");
    HANDLE file = CreateFileW(argv[3], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD written = 0;
    if (file == INVALID_HANDLE_VALUE || !WriteFile(file, "hello", 5, &written, NULL)) {
        return 5;
    }
    if (throughLibrary) {
        search();
        connect(L"张伟 😀");
    } else {
        for (int i = 0; i < 3; ++i) {
            HostWrites(kLines[i]);
        }
    }
    CloseHandle(file);
    HostWrites(L"host-after");
    return 0;
}

void __stdcall HostStart(void) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const int result = argv != NULL ? Run(argc, argv) : 2;
    LocalFree(argv);
    ExitProcess((UINT)result);
}
