// Declarations of the Windows API subset that vireo uses, for platforms without Windows headers.
//
// Written from the documented 64-bit Windows layouts: the same names, field names, sizes and
// offsets (platform.h asserts them), so that code compiled against these declarations behaves
// exactly as it does against the system headers. The functions are implemented by the simulator
// (src/platform/sim), which a scenario drives.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using UCHAR = std::uint8_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using ULONGLONG = std::uint64_t;
using ULONG_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WCHAR = char16_t;
using HANDLE = void*;
using HWND = void*;
using HINSTANCE = void*;
using LPVOID = void*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using PBYTE = BYTE*;
using LPBOOL = BOOL*;
using LPSTR = char*;
using LPCCH = const char*;
using LPCWCH = const WCHAR*;
using PCWSTR = const WCHAR*;

#define WINAPI

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
// All bits set, that is -1 as a pointer, so a null check does not catch it. The cast is not
// allowed in a constant expression, hence an inline const instead of constexpr.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_REVISION_MISMATCH = 1306;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

// Strings come back with their type: REG_SZ is one string, REG_MULTI_SZ several in a row, each
// null-terminated, with an empty one ending the list.
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD SPINT_ACTIVE = 1;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr UINT CP_UTF8 = 65001;

// Left incomplete, so code built against this header can pass a pointer or null but cannot create
// one.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// 4 + 2 + 2 + 8 bytes make 16 without padding. The alignment is 4, which lets a GUID sit at offset
// 4 directly after a DWORD size field in the setupapi structures below.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// ---- Bluetooth API (bthprops) ----

// The same eight bytes read either as a little-endian number or as six address bytes,
// rgBytes[0] being the least significant.
union BLUETOOTH_ADDRESS {
    // Gives the union its size and alignment of 8. For 0x001122334455, rgBytes[0] is 0x55 and
    // rgBytes[5] is 0x00; the top two bytes are reachable only here, and comparing ullLong
    // compares them too.
    ULONGLONG ullLong;
    BYTE rgBytes[6];
};

// Counted in WCHARs with the terminating null included, so a name field takes 496 bytes.
constexpr int BLUETOOTH_MAX_NAME_SIZE = 248;

struct BLUETOOTH_FIND_RADIO_PARAMS {
    DWORD dwSize;
};

// Four bytes of padding after dwSize put address at 8; szName then runs from 16 to 512, and the
// whole is 520 bytes.
struct BLUETOOTH_RADIO_INFO {
    DWORD dwSize;
    BLUETOOTH_ADDRESS address;
    WCHAR szName[BLUETOOTH_MAX_NAME_SIZE];
    ULONG ulClassofDevice;
    USHORT lmpSubversion;
    USHORT manufacturer;
};
using PBLUETOOTH_RADIO_INFO = BLUETOOTH_RADIO_INFO*;

// The caller sets dwSize to the structure's size, 560, before the first search call. Address is at
// 8 after padding, the two times are at 32 and 48, and szName starts at 64.
struct BLUETOOTH_DEVICE_INFO {
    DWORD dwSize;
    BLUETOOTH_ADDRESS Address;
    ULONG ulClassofDevice;
    BOOL fConnected;
    BOOL fRemembered;
    BOOL fAuthenticated;
    SYSTEMTIME stLastSeen;
    SYSTEMTIME stLastUsed;
    WCHAR szName[BLUETOOTH_MAX_NAME_SIZE];
};
using PBLUETOOTH_DEVICE_INFO = BLUETOOTH_DEVICE_INFO*;

struct BLUETOOTH_DEVICE_SEARCH_PARAMS {
    DWORD dwSize;
    BOOL fReturnAuthenticated;
    BOOL fReturnRemembered;
    BOOL fReturnUnknown;
    BOOL fReturnConnected;
    BOOL fIssueInquiry;
    // In units of 1.28 seconds, at most 48: a value of 8 lets an inquiry run for about 10 seconds.
    // It matters only when fIssueInquiry is set.
    UCHAR cTimeoutMultiplier;
    // Null searches through all local radios. Seven bytes of padding before it bring the offset to
    // 32 and the size to 40.
    HANDLE hRadio;
};

using HBLUETOOTH_RADIO_FIND = HANDLE;
using HBLUETOOTH_DEVICE_FIND = HANDLE;

// ---- Setup API (setupapi) ----

using HDEVINFO = void*;

// These are bits to be combined (both give 0x12), unlike the SPDRP_ values below, which are
// indexes that name one property per call.
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

constexpr DWORD SPDRP_DEVICEDESC = 0x00000000;
constexpr DWORD SPDRP_HARDWAREID = 0x00000001;
constexpr DWORD SPDRP_FRIENDLYNAME = 0x0000000C;

// cbSize must hold 32 before a call fills the structure: DevInst ends at 24, where Reserved starts
// without padding.
struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
using PSP_DEVINFO_DATA = SP_DEVINFO_DATA*;

struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
using PSP_DEVICE_INTERFACE_DATA = SP_DEVICE_INTERFACE_DATA*;

// A header for a variable-length buffer: the path starts at offset 4 and runs on past the
// one-element array. cbSize takes sizeof this structure, 8 after tail padding, and not the length
// of the allocated buffer.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;
    WCHAR DevicePath[1];
};
using PSP_DEVICE_INTERFACE_DETAIL_DATA_W = SP_DEVICE_INTERFACE_DETAIL_DATA_W*;

// The simulator is built with hidden symbols; these are its public face.
#pragma GCC visibility push(default)
extern "C" {

// kernel32
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD code);
BOOL WINAPI CloseHandle(HANDLE object);
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped);
HANDLE WINAPI GetProcessHeap();
LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID block);
// A wideLength of -1 reads up to the null and counts it in the result; a narrowSize of 0 only
// returns the bytes needed. With CP_UTF8 the last two arguments must be null.
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wideText, int wideLength,
                               LPSTR narrowText, int narrowSize, LPCCH defaultChar,
                               LPBOOL usedDefaultChar);
BOOL WINAPI SetConsoleOutputCP(UINT codePage);
BOOL WINAPI SetConsoleCP(UINT codePage);

// bthprops
HBLUETOOTH_RADIO_FIND WINAPI BluetoothFindFirstRadio(const BLUETOOTH_FIND_RADIO_PARAMS* params,
                                                     HANDLE* radio);
BOOL WINAPI BluetoothFindNextRadio(HBLUETOOTH_RADIO_FIND find, HANDLE* radio);
// Ends the search only; each radio handle it produced is the caller's to close with CloseHandle.
BOOL WINAPI BluetoothFindRadioClose(HBLUETOOTH_RADIO_FIND find);
// Returns an error code, not a BOOL, so 0 means success here.
DWORD WINAPI BluetoothGetRadioInfo(HANDLE radio, PBLUETOOTH_RADIO_INFO info);
HBLUETOOTH_DEVICE_FIND WINAPI BluetoothFindFirstDevice(const BLUETOOTH_DEVICE_SEARCH_PARAMS* params,
                                                       BLUETOOTH_DEVICE_INFO* info);
BOOL WINAPI BluetoothFindNextDevice(HBLUETOOTH_DEVICE_FIND find, BLUETOOTH_DEVICE_INFO* info);
BOOL WINAPI BluetoothFindDeviceClose(HBLUETOOTH_DEVICE_FIND find);

// setupapi
HDEVINFO WINAPI SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR enumerator, HWND parent,
                                     DWORD flags);
// Called with memberIndex from 0 upwards until it fails with ERROR_NO_MORE_ITEMS.
BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA device,
                                        const GUID* interfaceClass, DWORD memberIndex,
                                        PSP_DEVICE_INTERFACE_DATA interfaceData);
// Usually called twice: first with no buffer, which fails with ERROR_INSUFFICIENT_BUFFER but
// reports requiredSize, then with a buffer of that many bytes.
BOOL WINAPI SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                             DWORD detailSize, PDWORD requiredSize,
                                             PSP_DEVINFO_DATA device);
// bufferSize and requiredSize count bytes, not WCHARs.
BOOL WINAPI SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                              PDWORD dataType, PBYTE buffer, DWORD bufferSize,
                                              PDWORD requiredSize);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO set);

}  // extern "C"
#pragma GCC visibility pop
