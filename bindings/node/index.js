'use strict';
// vireo for Node.js and Electron: the nine exports of vireo.dll (libvireo.so elsewhere) and its
// scan report as plain JavaScript functions. Texts cross as UTF-16; the device list's JSON text is copied out at once.

const fs = require('node:fs');
const path = require('node:path');
const workerThreads = require('node:worker_threads');
const koffi = require('koffi');

// The name the system loader knows the library by: programs record libvireo.so.0, and the
// installed tree always holds it.
const LIBRARY_NAME = process.platform === 'win32' ? 'vireo.dll' : 'libvireo.so.0';
// Also taken beside the package: the name of the development link, which is what a copy of the
// build tree's library often carries.
const BESIDE_NAMES = process.platform === 'win32' ? [LIBRARY_NAME] : [LIBRARY_NAME, 'libvireo.so'];

// Generous for any device name the platform reports (its own limit is 248 characters) and the
// 17-character address text.
const NAME_CAPACITY = 1024;
const ADDRESS_CAPACITY = 64;
const MANUFACTURER_CAPACITY = 64;
const INT32_MAX = 2147483647;
// Never written by the library into an address it reports: tells "no device at this index".
const UNTOUCHED = 0xffff;

// The library replaces its JSON text at every GetDevicesJSON call, from whichever thread, so the
// call and the copy of its text happen under one lock that every JavaScript thread of the
// process shares: the first to load the binding makes it, and workers started after that get
// the same shared memory through their environment data.
const JSON_LOCK_KEY = 'vireo:devices-json-lock';
const jsonLock = (() => {
    let memory = workerThreads.getEnvironmentData(JSON_LOCK_KEY);
    if (!(memory instanceof SharedArrayBuffer)) {
        memory = new SharedArrayBuffer(4);
        workerThreads.setEnvironmentData(JSON_LOCK_KEY, memory);
    }
    return new Int32Array(memory);
})();

function withJsonLock(work) {
    while (Atomics.compareExchange(jsonLock, 0, 0, 1) !== 0) {
        try {
            Atomics.wait(jsonLock, 0, 1, 20);
        } catch {
            // A thread that may not block (a browser window's): try again at once.
        }
    }
    try {
        return work();
    } finally {
        Atomics.store(jsonLock, 0, 0);
        Atomics.notify(jsonLock, 0, 1);
    }
}

class VireoLibraryError extends Error {
    constructor(message, libraryPath, cause) {
        super(message, cause === undefined ? undefined : { cause });
        this.name = 'VireoLibraryError';
        this.code = 'VIREO_LIBRARY_NOT_LOADED';
        this.libraryPath = libraryPath;
    }
}

// Without a path from open(): the one VIREO_LIBRARY names, then the library beside this
// package, then the system loader's search by name (LD_LIBRARY_PATH, the loader's cache; on
// Windows the program's folder and PATH).
function defaultLibraryPath() {
    const fromEnvironment = process.env.VIREO_LIBRARY;
    if (fromEnvironment) {
        return fromEnvironment;
    }
    for (const name of BESIDE_NAMES) {
        const beside = path.join(__dirname, name);
        if (fs.existsSync(beside)) {
            return beside;
        }
    }
    return LIBRARY_NAME;
}

function declare(library) {
    // __cdecl is the platform's C convention on 64-bit Windows and has no effect elsewhere.
    return {
        SearchBluetoothDevices: library.func('void __cdecl SearchBluetoothDevices(void)'),
        GetDeviceCount: library.func('int32_t __cdecl GetDeviceCount(void)'),
        GetDeviceInfo: library.func(
            'void __cdecl GetDeviceInfo(int32_t index, char16_t *nameBuffer, int32_t nameCapacity,' +
                ' char16_t *addressBuffer, int32_t addressCapacity, bool *paired)'),
        ConnectDevice: library.func('bool __cdecl ConnectDevice(const char16_t *address)'),
        GetDevicesJSON: library.func('const char * __cdecl GetDevicesJSON(void)'),
        BLE_GetDeviceManufacturer: library.func(
            'bool __cdecl BLE_GetDeviceManufacturer(const char16_t *address, char16_t *buffer,' +
                ' int32_t capacity)'),
        BLE_ClearDeviceCache: library.func('bool __cdecl BLE_ClearDeviceCache(void)'),
        BLE_GetDeviceBatteryLevel: library.func(
            'int32_t __cdecl BLE_GetDeviceBatteryLevel(const char16_t *address)'),
        BLE_CheckDeviceService: library.func(
            'bool __cdecl BLE_CheckDeviceService(const char16_t *address, const char16_t *serviceUuid)'),
        // vireo's own extension (0.2): null from a library that predates it.
        GetScanReportJSON: optionalFunction(library, 'const char * __cdecl GetScanReportJSON(void)'),
    };
}

function optionalFunction(library, declaration) {
    try {
        return library.func(declaration);
    } catch {
        return null;
    }
}

// The text before the first NUL of a UTF-16 buffer, code unit for code unit.
function textOf(buffer) {
    const units = new Uint16Array(buffer.buffer, buffer.byteOffset, buffer.length / 2);
    const end = units.indexOf(0);
    return buffer.toString('utf16le', 0, (end < 0 ? units.length : end) * 2);
}

// A text argument: null and undefined pass as the null pointer (the library has a fixed answer
// for it); anything but a string is refused, and so is a NUL inside, which would cut it short.
function textArgument(value, what) {
    if (value === null || value === undefined) {
        return null;
    }
    if (typeof value !== 'string') {
        throw new TypeError(`${what} must be a string, null or undefined, not ${typeof value}`);
    }
    if (value.includes('\0')) {
        throw new TypeError(`${what} must not contain a NUL character`);
    }
    return value;
}

// How the search without a path came to `chosenPath`, in its order, for the message of a load
// that failed.
function searchDescribed(chosenPath) {
    if (process.env.VIREO_LIBRARY) {
        return 'VIREO_LIBRARY names it (searched first)';
    }
    if (chosenPath !== LIBRARY_NAME) {
        return 'VIREO_LIBRARY is not set; it lies beside this package';
    }
    const beside = BESIDE_NAMES.map((name) => path.join(__dirname, name)).join(' and ');
    const where = process.platform === 'win32' ? 'PATH' : 'LD_LIBRARY_PATH, then the installed libraries';
    return `searched: VIREO_LIBRARY (not set), then beside this package (${beside}: none), ` +
        `then the system loader for ${LIBRARY_NAME} (${where})`;
}

function open(libraryPath) {
    if (libraryPath !== undefined && typeof libraryPath !== 'string') {
        throw new TypeError('the library path must be a string');
    }
    const chosenPath = libraryPath === undefined ? defaultLibraryPath() : libraryPath;
    const searched = libraryPath === undefined ? searchDescribed(chosenPath) :
        'the path was given to open()';
    let exports = null;

    function library() {
        if (exports === null) {
            try {
                exports = declare(koffi.load(chosenPath));
            } catch (error) {
                throw new VireoLibraryError(
                    `cannot load the vireo library ${chosenPath}: ${error.message}\n${searched}; ` +
                        "name the library's file in VIREO_LIBRARY or pass it to open(path)",
                    chosenPath, error);
            }
        }
        return exports;
    }

    function info(index) {
        if (typeof index !== 'number' || !Number.isInteger(index)) {
            throw new TypeError('the index must be a whole number');
        }
        if (index < 0 || index > INT32_MAX) {
            return null;
        }
        const name = Buffer.alloc(NAME_CAPACITY * 2);
        const address = Buffer.alloc(ADDRESS_CAPACITY * 2);
        const paired = Buffer.alloc(1);
        address.writeUInt16LE(UNTOUCHED, 0);
        library().GetDeviceInfo(index, name, NAME_CAPACITY, address, ADDRESS_CAPACITY, paired);
        if (address.readUInt16LE(0) === UNTOUCHED) {
            return null;
        }
        return { name: textOf(name), address: textOf(address), paired: paired[0] !== 0 };
    }

    return {
        libraryPath: chosenPath,
        count: () => library().GetDeviceCount(),
        info,
        list: () => {
            library().SearchBluetoothDevices();
        },
        connect: (address) => library().ConnectDevice(textArgument(address, 'the address')),
        // koffi decodes the returned text into a JavaScript string before the call returns.
        devicesJson() {
            const exports = library();
            return withJsonLock(() => exports.GetDevicesJSON());
        },
        devices() {
            return JSON.parse(this.devicesJson());
        },
        // The report of the scan behind the list this thread received last; null from a library
        // without it. Its text is replaced at every call, so it is copied under the same lock.
        scanReport() {
            const exports = library();
            if (exports.GetScanReportJSON === null) {
                return null;
            }
            return JSON.parse(withJsonLock(() => exports.GetScanReportJSON()));
        },
        manufacturer(address) {
            const text = textArgument(address, 'the address');
            const buffer = Buffer.alloc(MANUFACTURER_CAPACITY * 2);
            const found = library().BLE_GetDeviceManufacturer(text, buffer, MANUFACTURER_CAPACITY);
            return found ? textOf(buffer) : null;
        },
        batteryLevel: (address) =>
            library().BLE_GetDeviceBatteryLevel(textArgument(address, 'the address')),
        hasService: (address, uuid) =>
            library().BLE_CheckDeviceService(textArgument(address, 'the address'),
                                             textArgument(uuid, 'the service UUID')),
        clearCache: () => library().BLE_ClearDeviceCache(),
    };
}

let defaultBinding = null;
function binding() {
    if (defaultBinding === null) {
        defaultBinding = open();
    }
    return defaultBinding;
}

module.exports = {
    open,
    VireoLibraryError,
    LIBRARY_NAME,
    count: () => binding().count(),
    info: (index) => binding().info(index),
    list: () => binding().list(),
    connect: (address) => binding().connect(address),
    devicesJson: () => binding().devicesJson(),
    devices: () => binding().devices(),
    scanReport: () => binding().scanReport(),
    manufacturer: (address) => binding().manufacturer(address),
    batteryLevel: (address) => binding().batteryLevel(address),
    hasService: (address, uuid) => binding().hasService(address, uuid),
    clearCache: () => binding().clearCache(),
};
