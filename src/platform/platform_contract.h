// The platform contract: every Windows call the library makes, what it relies on, and how each
// backend answers. Read this first, beside boundary/c_boundary.h.
//
// The library calls these functions by their Windows names through platform/platform.h. Under
// Windows they are the system's (bthprops.cpl, setupapi.dll, kernel32.dll). Off Windows two
// backends answer them, with the same results and error codes:
//   simulator  src/platform/sim: the answers come from a scenario (a JSON file); every call is
//              counted and logged, and a scenario or a test can make any call in the table below
//              fail with the code given there. Also loaded under Wine in place of bthprops.cpl.
//   BlueZ      src/platform/bluez: the answers come from bluetoothd on the system bus, read into
//              one snapshot per search or set.
// Both answer the kernel calls through one layer, src/platform/win32 (kernel_posix.cpp), and keep
// their handles in one kind of table (win32/handle_table.h); a handle of one kind passed where
// another is expected is ERROR_INVALID_HANDLE everywhere.
//
// For every call: the arguments the library passes, the results and error codes it tells apart
// (every other failure is treated like the last one named), who owns what comes back, and the
// backends' answers. "Last error" is GetLastError() right after the call on the same thread.
// Beyond the answers named here, the simulator fails any call of kPlatformCalls that has a system
// failure code when a scenario's "faults" or a test names it.
//
// ---- Bluetooth radios (bthprops) ----
//
// BluetoothFindFirstRadio(params with dwSize = sizeof, &radio)
//   Relies on: a search handle and the first radio's handle, or null and a last error, which the
//   library writes into its "no radio" console line (ERROR_NO_MORE_ITEMS, 259, when there is none).
//   Owns: the caller closes the search with BluetoothFindRadioClose and each radio with
//   CloseHandle. Simulator: the scenario's "radios" in order; "radioSearchError" when there are
//   none (259). BlueZ: every org.bluez.Adapter1 in object-path order; 259 without adapters, 1062
//   (ERROR_SERVICE_NOT_ACTIVE) without a bus or bluetoothd, 5 (ERROR_ACCESS_DENIED) when the
//   bus's policy refuses, 1460 (ERROR_TIMEOUT) when it does not answer within the search's
//   deadline. While another radio search is open (the probe worker's walk during a scan) it
//   answers from the latest snapshot of a search on those radios.
// BluetoothFindNextRadio(search, &radio)
//   Relies on: TRUE and the next radio, or FALSE at the end (any failure ends the walk).
//   Both backends: the next radio of the first call's list, then ERROR_NO_MORE_ITEMS.
// BluetoothFindRadioClose(search)
//   Relies on: nothing; the result is not read. A search is closed exactly once.
// BluetoothGetRadioInfo(radio, info with dwSize = sizeof)
//   Relies on: ERROR_SUCCESS and the radio's address and szName; any other value skips the radio
//   in the JSON document's adapters. The result is the error code itself, not the last error.
//   Simulator: the scenario radio's "address" and "name", or its "infoError".
//   BlueZ: the adapter's Address and Alias, its Class; other fields 0.
// CloseHandle(radio)
//   Relies on: nothing; radio handles are closed exactly once, on every path.
//   Both backends: only radio handles are kernel handles; anything else is ERROR_INVALID_HANDLE.
//
// ---- Bluetooth devices (bthprops) ----
//
// BluetoothFindFirstDevice(params: dwSize, every fReturn* TRUE, fIssueInquiry FALSE then TRUE,
//                          cTimeoutMultiplier 4, hRadio; info with dwSize = sizeof)
//   Relies on: a search handle and the first device, or null and a last error, which the library
//   writes into the known-device or inquiry console line. Every device it yields is read: Address,
//   szName (bounded by BLUETOOTH_MAX_NAME_SIZE, NUL or not), ulClassofDevice, and fConnected,
//   fRemembered, fAuthenticated, which count only when exactly 1.
//   Owns: the caller closes the search with BluetoothFindDeviceClose.
//   Simulator: the radio's "known" or "inquiry" devices, filtered by the fReturn* flags.
//   BlueZ: the BR/EDR devices under the adapter; with fIssueInquiry a discovery of
//   cTimeoutMultiplier x 1.28 s first, the devices read before it ends. ERROR_NOT_READY (21) for
//   an adapter that is off, 31 (ERROR_GEN_FAILURE) for a refused discovery (InProgress included),
//   1167 (ERROR_DEVICE_NOT_CONNECTED) for an adapter that went away, 1460 (ERROR_TIMEOUT) for a
//   bus that does not answer in time, 259 when it has no device.
// BluetoothFindNextDevice(search, info)
//   Relies on: TRUE and the next device, or FALSE at the end (any failure ends the list).
//   Both backends: the next device of the first call's list, then ERROR_NO_MORE_ITEMS.
// BluetoothFindDeviceClose(search)
//   Relies on: nothing; a search is closed exactly once.
//
// ---- The radio driver ----
//
// DeviceIoControl(radio, 0x0041109C, 16 input bytes: the device's address in the first eight,
//                 4 output bytes, &returned, no overlapped)
//   Relies on: TRUE and a signal strength in output byte 0 (an 8-bit two's-complement dBm value),
//   or FALSE; a value of 0, or no radio that answers, gets a drawn value instead. Called from a
//   probe worker that may outlive its caller, on its own radio walk.
//   Simulator: the scenario's "signal" answers per device and radio, with delays that tests gate.
//   BlueZ: the device's RSSI under the radio's adapter; ERROR_NOT_FOUND without one (or with 127,
//   bluetoothd's "not available"), ERROR_INVALID_FUNCTION for any other control code.
//
// ---- Device interfaces (setupapi) ----
//
// SetupDiGetClassDevsW(interface class, null, null, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)
//   Relies on: a set, or INVALID_HANDLE_VALUE and a last error, which the library writes into the
//   class's console line. Called once per row of interfaces/interface_classes.h.
//   Owns: the caller destroys the set with SetupDiDestroyDeviceInfoList.
//   Simulator: the class's interfaces under its key in "interfaces"
//   (sim/sim_interface_classes.h), or the class's "openError"; any other class an empty set.
//   BlueZ: one interface per paired LE device for GUID_BLUETOOTHLE_DEVICE_INTERFACE, an empty set
//   for any other class; the bus's error code (1062, 5, 1460) when it cannot be read.
// SetupDiEnumDeviceInterfaces(set, null, interface class, index, data with cbSize = sizeof)
//   Relies on: TRUE for the interface at `index` counted from 0, FALSE at the end (any failure
//   ends the list; a first failure gives the "no interface" console line).
//   Both backends: ERROR_NO_MORE_ITEMS after the last one.
// SetupDiGetDeviceInterfaceDetailW(set, data, null, 0, &size, null), then
//                                 (set, data, block of that size, size, null, &device)
//   Relies on: the first call fails by design and reports the detail's size; a size below the
//   smallest detail (its size field and an empty path) skips the interface, as does a failure of
//   the second call. The device path is never read; the device element names the device for the
//   property reads.
//   Both backends: ERROR_INSUFFICIENT_BUFFER with the size, then the path and device element;
//   the simulator can also report no size, a wrong size, or an error, per interface.
// SetupDiGetDeviceRegistryPropertyW(set, device, SPDRP_FRIENDLYNAME, SPDRP_DEVICEDESC or
//                                   SPDRP_HARDWAREID, null, fixed buffer, its size, null)
//   Relies on: TRUE and a UTF-16 text (a list for SPDRP_HARDWAREID, whose first entry carries the
//   address) that may lack its NUL, or FALSE: the property is missing or longer than the buffer.
//   A device without a readable name or address is skipped.
//   Simulator: the interface's "friendlyName", "description", "hardwareIds"; absent is unreadable.
//   BlueZ: the alias cut to 248 bytes of UTF-8 at a character (empty when BlueZ knows only the
//   address), "BTHLE\Dev_" and the address bytes least significant first; SPDRP_DEVICEDESC is
//   missing.
// SetupDiDestroyDeviceInfoList(set)
//   Relies on: nothing; a set is destroyed exactly once.
//
// ---- The process heap (kernel32), for the interface detail ----
//
// GetProcessHeap()
//   Relies on: a heap handle, never null.
// HeapAlloc(heap, 0, size)
//   Relies on: a block of at least `size` bytes, or null (the interface is then skipped).
//   Owns: the caller gives the block back with HeapFree, exactly once.
// HeapFree(heap, 0, block)
//   Relies on: nothing; the result is not read.
//   Both backends: blocks are counted as handles of their own kind, so a leak or a double free
//   shows in the handle counts; a block that is not open is ERROR_INVALID_PARAMETER.
//
// ---- Texts and the console (kernel32) ----
//
// WideCharToMultiByte(CP_UTF8, 0, text, length without the NUL, null or buffer, 0 or size,
//                     null, null)
//   Relies on: first the UTF-8 size, then exactly that many bytes written; anything else makes
//   the text empty in the JSON document. An unpaired surrogate becomes U+FFFD, never a failure.
//   Both backends: the library's own converter (platform/wide_char_to_utf8.h); flags other than
//   0 are ERROR_INVALID_PARAMETER.
// SetConsoleOutputCP(CP_UTF8), SetConsoleCP(CP_UTF8)
//   Relies on: nothing; the result is not read.
//   Both backends: accepted; a Linux terminal has no code pages. The simulator logs them.
// GetLastError(), SetLastError(code)
//   Relies on: the code of the thread's last failed call, read right after it.
//   Both backends: one value per thread, set by every failing call (win32/kernel_posix.cpp).
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace vireo {

// One call of the contract: its name, and the error code it reports when the system (not the
// caller) makes it fail. 0: the library never sees that call fail, or reads no result of it.
struct PlatformCall {
    std::string_view name;
    DWORD systemFailure;
};

// ERROR_GEN_FAILURE: a device failed the request.
inline constexpr DWORD kErrorGenFailure = 31;

inline constexpr PlatformCall kPlatformCalls[] = {
    {"BluetoothFindFirstRadio", ERROR_NO_MORE_ITEMS},
    {"BluetoothFindNextRadio", ERROR_NO_MORE_ITEMS},
    {"BluetoothFindRadioClose", ERROR_INVALID_HANDLE},
    {"BluetoothGetRadioInfo", ERROR_INVALID_PARAMETER},
    {"BluetoothFindFirstDevice", ERROR_NO_MORE_ITEMS},
    {"BluetoothFindNextDevice", ERROR_NO_MORE_ITEMS},
    {"BluetoothFindDeviceClose", ERROR_INVALID_HANDLE},
    {"CloseHandle", ERROR_INVALID_HANDLE},
    {"DeviceIoControl", kErrorGenFailure},
    {"HeapAlloc", ERROR_NOT_ENOUGH_MEMORY},
    {"WideCharToMultiByte", ERROR_INSUFFICIENT_BUFFER},
    {"SetupDiGetClassDevsW", ERROR_NOT_ENOUGH_MEMORY},
    {"SetupDiEnumDeviceInterfaces", ERROR_NO_MORE_ITEMS},
    {"SetupDiGetDeviceInterfaceDetailW", ERROR_INSUFFICIENT_BUFFER},
    {"SetupDiGetDeviceRegistryPropertyW", ERROR_INVALID_DATA},
    {"SetupDiDestroyDeviceInfoList", ERROR_INVALID_HANDLE},
    {"GetProcessHeap", 0},
    {"HeapFree", 0},
    {"SetConsoleOutputCP", 0},
    {"SetConsoleCP", 0},
    {"GetLastError", 0},
    {"SetLastError", 0},
};

}  // namespace vireo
