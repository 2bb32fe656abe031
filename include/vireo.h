/* vireo: which Bluetooth devices this computer can see.
 *
 * Nine C functions, and GetScanReportJSON, vireo's own extension, which says why a list is empty
 * or partial. Every one may be called from any thread, never throws, never returns an error
 * code, and has a fixed answer for bad input (stated per function).
 *
 * Texts passed in are NUL-terminated UTF-16 in vireo_char units: wchar_t on Windows, char16_t
 * elsewhere; VIREO_TEXT("...") makes a literal of either. Output buffers are UTF-16
 * with a capacity counted in characters, the terminator included. Booleans are one byte (1 or 0).
 *
 * The device list. GetDeviceCount, GetDeviceInfo, SearchBluetoothDevices and GetDevicesJSON each
 * obtain the list anew: from a cache when a scan that found at least one device started less than
 * 30 seconds ago, otherwise by a fresh scan. A scan runs classic discovery (each radio's known
 * devices, then a 5.12 s inquiry per radio) and device-interface discovery at the same time and
 * blocks the calling thread until both have ended: expect 5 to 11 seconds per radio. A scan
 * starts two worker threads, joined before the call returns, and one short-lived detached thread
 * per connected device (it ends by itself, at most after the radio driver answers). Devices are
 * listed in ascending order of their address text; an index is a position in that order, stable
 * only while calls are served from the same cache.
 *
 * Console. Scans write progress and errors to standard error (code page 936 text). The listing
 * and the connection announcement go to standard output (UTF-16 on a console, UTF-8 otherwise).
 */
#ifndef VIREO_H
#define VIREO_H

#include <stdbool.h>
#include <stdint.h>

/* The release this header belongs to. A library of the same major version offers every function
 * declared here; compare VIREO_VERSION_NUMBER to require a release at compile time. */
#define VIREO_VERSION_MAJOR 0
#define VIREO_VERSION_MINOR 2
#define VIREO_VERSION_PATCH 0
#define VIREO_VERSION_STRING "0.2.0"
#define VIREO_VERSION_NUMBER \
    (VIREO_VERSION_MAJOR * 10000 + VIREO_VERSION_MINOR * 100 + VIREO_VERSION_PATCH)

#if defined(_WIN32)
#include <wchar.h>
typedef wchar_t vireo_char;
#define VIREO_TEXT(literal) L##literal
#define VIREO_CALL __cdecl
#if defined(VIREO_BUILDING)
#define VIREO_API __declspec(dllexport)
#elif defined(VIREO_STATIC)
#define VIREO_API
#else
#define VIREO_API __declspec(dllimport)
#endif
#else
#ifdef __cplusplus
typedef char16_t vireo_char;
#else
#include <uchar.h>
typedef char16_t vireo_char;
#endif
#define VIREO_TEXT(literal) u##literal
#define VIREO_CALL
#define VIREO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Prints "开始搜索蓝牙设备...", the device count and one line per device (name, address, paired)
 * on standard output. Sets the console's code pages to UTF-8 and installs the user's default
 * locale (falling back to the C locale where the runtime has none): both stay in force. */
VIREO_API void VIREO_CALL SearchBluetoothDevices(void);

/* The number of devices in the current list; 0 when none is found or the scan fails. */
VIREO_API int32_t VIREO_CALL GetDeviceCount(void);

/* Copies the name and the address text of device `index` into the caller's buffers (cut short to
 * capacity - 1 characters, always NUL-terminated) and stores its paired state.
 * An index below 0 or not below the count writes nothing at all. A null buffer or a capacity
 * below 1 leaves that one output alone (the others are still written); a null `paired` is
 * skipped likewise. The address text is "AA:BB:CC:DD:EE:FF" (17 characters; 18 with the NUL).
 * A walk over GetDeviceCount's indexes must check each call: a count that scanned can be longer
 * than the list the cache keeps when a search ran past its wait, and the reads after it see
 * the cache; clear the address buffer first, and stop when it stays empty. */
VIREO_API void VIREO_CALL GetDeviceInfo(int32_t index, vireo_char* nameBuffer, int32_t nameCapacity,
                                        vireo_char* addressBuffer, int32_t addressCapacity,
                                        bool* paired);

/* Announces "尝试连接到设备: <address>" on standard output and returns true. Connects nothing,
 * checks nothing; a null address is announced as an empty text. */
VIREO_API bool VIREO_CALL ConnectDevice(const vireo_char* address);

/* A UTF-8 JSON array of every device and every local adapter. Never null; at least "[]".
 * The text belongs to the library: do not free or change it. It stays valid until the next call
 * of GetDevicesJSON from any thread (calls are serialised inside the library); copy it before
 * another thread may call again. The adapters are read anew on every call.
 *
 * Compact (no white space), members in the order below. docs/devices.schema.json says the same
 * for programs (JSON Schema), docs/json-document.md for people.
 *
 * Device object, one per device of the list, first, in the list's order:
 *   name            string   the system's name for it; "unknown" when it has none
 *   address         string   its address text, the key of the list
 *   paired          boolean  paired with this computer (authenticated or remembered)
 *   connected       boolean  connected now
 *   remembered      boolean  remembered by the system
 *   deviceType      string   "Computer", "Phone", "Audio", ... "Unknown" from the class of
 *                            device; "Bluetooth" or "Bluetooth LE" for a device interface
 *   rssi            integer  signal: a connected classic device shows the radio driver's byte
 *                            (1 to 255, e.g. 196), a simulated -89 to -40 when no radio
 *                            answers (or only with 0), a simulated -89 to -60 when the answer
 *                            comes after 500 ms; the others a simulated -89 to -60 (dBm)
 *   manufacturer    string   "Unknown"; BLE_GetDeviceManufacturer names the maker
 * Adapter object, one per local radio whose information can be read, after the devices:
 *   name            string   the radio's name; may be empty
 *   address         string   the radio's address text
 *   paired          true
 *   connected       true
 *   remembered      true
 *   deviceType      "Local Adapter"
 *   rssi            0
 *   manufacturer    "Local"
 *   isLocalAdapter  true     present on adapters only */
VIREO_API const char* VIREO_CALL GetDevicesJSON(void);

/* Names the maker of a device from the first eight characters of its address text ("00:1A:7D"
 * gives "Samsung Electronics"; "Unknown Manufacturer" when no prefix matches; "Invalid Address"
 * for texts shorter than 8 characters). Answers are cached per address text. 21 characters always
 * suffice. False, and nothing written, for a null pointer or a capacity below 1. When the answer
 * does not fit, the buffer receives an empty text and the result is false. */
VIREO_API bool VIREO_CALL BLE_GetDeviceManufacturer(const vireo_char* address, vireo_char* buffer,
                                                    int32_t capacity);

/* Empties the manufacturer cache. Always true. The device list's cache is not touched. */
VIREO_API bool VIREO_CALL BLE_ClearDeviceCache(void);

/* A simulated battery level from 1 to 100; -1 for a null address. No device is contacted. */
VIREO_API int32_t VIREO_CALL BLE_GetDeviceBatteryLevel(const vireo_char* address);

/* Whether the device offers the GATT service with this 16-bit UUID (four hexadecimal digits,
 * upper case): "1800" and "180A" always, "180F" at random; anything else never. False for null
 * pointers. Simulated: no device is contacted. */
VIREO_API bool VIREO_CALL BLE_CheckDeviceService(const vireo_char* address,
                                                 const vireo_char* serviceUuid);

/* vireo's own extension (since 0.2): why the last device list is what it is. A UTF-8 JSON object
 * describing the scan behind the device list that the calling thread's last call of
 * GetDeviceCount, GetDeviceInfo, SearchBluetoothDevices or GetDevicesJSON received; a thread
 * that has received none lately gets the process's last list ("list": "other-thread"). Per
 * thread, because another thread's later call may have scanned anew or been served from the
 * cache: the report must answer for the list this caller holds. Calls no device export itself
 * and never scans; the radios' names and addresses are read anew.
 * Never null. The text belongs to the library and stays valid until the next call of
 * GetScanReportJSON from any thread, as GetDevicesJSON's does.
 *
 * Compact, members in the order below. docs/scan-report.schema.json says the same for programs,
 * docs/scan-report.md for people. An outcome is an object {code, reason, message}: the platform's
 * error code (0 for success; 259 means nothing more was found, not a failure), a stable English
 * key ("ok", "nothing-more-found", "no-adapter", "stack-not-running", "access-denied",
 * "adapter-off", "adapter-failed", "adapter-gone", "timed-out", "out-of-memory",
 * "invalid-parameter", "platform-error") and an English sentence.
 *
 * Report object:
 *   version           integer  1
 *   list              string   "calling-thread", "other-thread", or "none" before any list
 *   answer            string   "full", "no-adapter", "timed-out", "partial", "none", "unknown"
 *   message           string   the answer as an English sentence
 *   source            string   "scan", "cache" or "none"
 *   cacheAgeMs        integer  the age of the cached list when it was served; null for a scan
 *   scanStartedAt     string   UTC start of the scan behind the list ("2026-12-25T16:55:00.123Z")
 *   scanDurationMs    integer  how long it took (for a cached list: until the cache was filled)
 *   deviceCount       integer  devices in the list
 *   radioSearch       outcome  the search for radios; null when it had not ended
 *   radios            array    per radio: number, address, name, knownDevices, inquiry (outcomes)
 *   interfaceClasses  array    per class: name, identifier, opened, interfaces (count), outcome
 *   timedOut          array    "classic" and/or "interfaces": the waits that ran out
 *   exception         string   what the runtime said when waiting failed; null */
VIREO_API const char* VIREO_CALL GetScanReportJSON(void);

#ifdef __cplusplus
}
#endif

#endif /* VIREO_H */
