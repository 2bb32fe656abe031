// vireo: which Bluetooth devices this computer can see.
//
// Every function runs synchronously on the calling thread. The device-list functions (count,
// info, list, devices, devicesJson) are served from the library's 30-second cache or scan anew,
// which takes seconds on real radios. Texts that the library answers for null (manufacturer,
// batteryLevel, hasService, connect) accept null and undefined; any other non-string argument
// throws a TypeError, and so does a string holding a NUL character.

/** One entry of the device list, as info() reports it. */
export interface DeviceInfo {
    name: string;
    /** "AA:BB:CC:DD:EE:FF" */
    address: string;
    paired: boolean;
}

/** One record of the JSON document: a device, or a local adapter when isLocalAdapter is true. */
export interface DeviceRecord {
    name: string;
    address: string;
    paired: boolean;
    connected: boolean;
    remembered: boolean;
    /** "Audio", "Phone", "Peripheral", "Bluetooth LE", "Local Adapter", ... */
    deviceType: string;
    /** Signal strength in dBm; 0 for a local adapter. */
    rssi: number;
    manufacturer: string;
    isLocalAdapter?: true;
}

/** How one search ended (docs/scan-report.md). */
export interface ScanOutcome {
    /** The platform's error code; 0 for success, 259 for "nothing more found" (no failure). */
    code: number;
    /** "ok", "nothing-more-found", "no-adapter", "stack-not-running", "access-denied",
     * "adapter-off", "adapter-failed", "adapter-gone", "timed-out", "out-of-memory",
     * "invalid-parameter", "platform-error" */
    reason: string;
    /** The outcome as an English sentence. */
    message: string;
}

/** The report of the scan behind the list this thread received last (GetScanReportJSON). */
export interface ScanReport {
    version: 1;
    list: 'calling-thread' | 'other-thread' | 'none';
    answer: 'full' | 'no-adapter' | 'timed-out' | 'partial' | 'none' | 'unknown';
    /** The answer as an English sentence. */
    message: string;
    source: 'scan' | 'cache' | 'none';
    cacheAgeMs: number | null;
    scanStartedAt: string | null;
    scanDurationMs: number | null;
    deviceCount: number;
    radioSearch: ScanOutcome | null;
    radios: { number: number; address: string; name: string; knownDevices: ScanOutcome;
              inquiry: ScanOutcome }[];
    interfaceClasses: { name: string; identifier: string; opened: boolean; interfaces: number;
                        outcome: ScanOutcome }[];
    timedOut: ('classic' | 'interfaces')[];
    exception: string | null;
}

/** Thrown by the first call that needs the library when it cannot be loaded. */
export class VireoLibraryError extends Error {
    readonly name: 'VireoLibraryError';
    readonly code: 'VIREO_LIBRARY_NOT_LOADED';
    /** The path that was tried. */
    readonly libraryPath: string;
}

/** The functions of one loaded library. */
export interface Vireo {
    /** The path the library is (or is to be) loaded from. */
    readonly libraryPath: string;
    /** The number of devices; 0 when none is found. */
    count(): number;
    /** The device at `index` (a whole number), or null outside the list. */
    info(index: number): DeviceInfo | null;
    /** Prints the device listing on the process's standard output. */
    list(): void;
    /** Announces a connection attempt on standard output; always true. */
    connect(address: string | null | undefined): boolean;
    /** The parsed JSON document: every device, then every local adapter. */
    devices(): DeviceRecord[];
    /** The JSON document as the library wrote it. */
    devicesJson(): string;
    /** Why the last list is what it is; null from a library without the report (before 0.2). */
    scanReport(): ScanReport | null;
    /** The maker named by the address prefix ("Unknown Manufacturer", "Invalid Address" for
     * short texts); null for a null address. */
    manufacturer(address: string | null | undefined): string | null;
    /** A simulated level from 1 to 100; -1 for a null address. */
    batteryLevel(address: string | null | undefined): number;
    /** Whether the device offers the service with this 16-bit UUID ("1800", "180A", "180F"). */
    hasService(address: string | null | undefined, uuid: string | null | undefined): boolean;
    /** Empties the manufacturer cache; always true. */
    clearCache(): boolean;
}

/** The name the system loader finds the library by: "vireo.dll" on Windows, "libvireo.so.0"
 * elsewhere. */
export const LIBRARY_NAME: string;

/** The library at `libraryPath`; by default the one the environment variable VIREO_LIBRARY
 * names, else the one beside this package, else LIBRARY_NAME as the system loader finds it.
 * Loaded at the first call. */
export function open(libraryPath?: string): Vireo;

// The default library's functions (see open()).
export function count(): number;
export function info(index: number): DeviceInfo | null;
export function list(): void;
export function connect(address: string | null | undefined): boolean;
export function devices(): DeviceRecord[];
export function devicesJson(): string;
export function scanReport(): ScanReport | null;
export function manufacturer(address: string | null | undefined): string | null;
export function batteryLevel(address: string | null | undefined): number;
export function hasService(address: string | null | undefined,
                           uuid: string | null | undefined): boolean;
export function clearCache(): boolean;
