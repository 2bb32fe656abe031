"""vireo: which Bluetooth devices this computer can see.

The nine exports of vireo.dll (libvireo.so elsewhere) and its scan report through ctypes,
standard library only.

    import vireo
    for index in range(vireo.count()):
        print(vireo.info(index))

The library is loaded at the first call: from the path given to ``open()``, else the one the
environment variable VIREO_LIBRARY names, else the one beside this module, else ``LIBRARY_NAME``
as the system loader finds it (LD_LIBRARY_PATH and the loader's cache; on Windows the program's
folder and PATH). When it cannot be loaded, that call raises ``LibraryNotLoadedError`` (an
``OSError``).

Texts cross as UTF-16: ``c_wchar`` where it is 16-bit (Windows), arrays of 16-bit code units
where ``wchar_t`` is 32-bit, so every text, an emoji's surrogate pair included, arrives unit for
unit. Address and UUID arguments may be ``None`` (the library's fixed answer follows); any other
non-``str`` raises ``TypeError``, a ``str`` holding a NUL raises ``ValueError``.
"""

import ctypes
import json
import os
import sys
import threading
from typing import Any, Dict, List, NamedTuple, Optional

__all__ = [
    "DeviceInfo", "Library", "LibraryNotLoadedError", "LIBRARY_NAME", "open",
    "count", "info", "list", "connect", "devices", "devices_json", "manufacturer",
    "battery_level", "has_service", "clear_cache",
]

# The name the system loader knows the library by: programs record libvireo.so.0, and the
# installed tree always holds it. Beside this module the development link's name is taken too.
LIBRARY_NAME = "vireo.dll" if sys.platform == "win32" else "libvireo.so.0"
_BESIDE_NAMES = [LIBRARY_NAME] if sys.platform == "win32" else [LIBRARY_NAME, "libvireo.so"]

# Generous for any device name the platform reports (its own limit is 248 characters) and the
# 17-character address text.
_NAME_CAPACITY = 1024
_ADDRESS_CAPACITY = 64
_MANUFACTURER_CAPACITY = 64
_INT32_MIN = -(2 ** 31)
_INT32_MAX = 2 ** 31 - 1
# Never written by the library into an address it reports: tells "no device at this index".
_UNTOUCHED = 0xFFFF


class LibraryNotLoadedError(OSError):
    """The vireo library could not be loaded from ``library_path``; the message says where it
    was looked for and how to name it."""

    def __init__(self, library_path: str, reason: str, searched: str = ""):
        super().__init__(f"cannot load the vireo library {library_path}: {reason}\n"
                         f"{searched or 'the path was given to vireo.open()'}; name the library's "
                         "file in VIREO_LIBRARY or pass it to vireo.open(path)")
        self.library_path = library_path


class DeviceInfo(NamedTuple):
    name: str
    address: str
    paired: bool


if ctypes.sizeof(ctypes.c_wchar) == 2:
    # wchar_t is UTF-16 here: ctypes converts str to and from it itself.
    _Unit = ctypes.c_wchar

    def _native_text(text: str):
        return ctypes.create_unicode_buffer(text)

    def _first_unit(buffer) -> int:
        return ord(buffer[0])

    def _mark_untouched(buffer) -> None:
        buffer[0] = chr(_UNTOUCHED)

    def _text_of(buffer) -> str:
        return buffer.value
else:
    _Unit = ctypes.c_uint16

    def _native_text(text: str):
        data = text.encode("utf-16-le", "surrogatepass")
        buffer = (ctypes.c_uint16 * (len(data) // 2 + 1))()
        ctypes.memmove(buffer, data, len(data))
        return buffer

    def _first_unit(buffer) -> int:
        return buffer[0]

    def _mark_untouched(buffer) -> None:
        buffer[0] = _UNTOUCHED

    def _text_of(buffer) -> str:
        units = buffer[:]
        length = units.index(0) if 0 in units else len(units)
        return bytes(buffer)[:2 * length].decode("utf-16-le", "surrogatepass")

_Text = ctypes.POINTER(_Unit)


def _text_argument(value: Optional[str], what: str):
    """None passes as the null pointer; a str as a NUL-terminated UTF-16 buffer."""
    if value is None:
        return None
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str or None, not {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{what} must not contain a NUL character")
    return _native_text(value)


def _default_library_path() -> str:
    if os.environ.get("VIREO_LIBRARY"):
        return os.environ["VIREO_LIBRARY"]
    for name in _BESIDE_NAMES:
        beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
        if os.path.exists(beside):
            return beside
    return LIBRARY_NAME


def _search_described(library_path: str) -> str:
    """How the search without a path came to `library_path`, in its order, for the message of
    a load that failed."""
    if os.environ.get("VIREO_LIBRARY"):
        return "VIREO_LIBRARY names it (searched first)"
    here = os.path.dirname(os.path.abspath(__file__))
    if library_path != LIBRARY_NAME:
        return "VIREO_LIBRARY is not set; it lies beside this module"
    beside = " and ".join(os.path.join(here, name) for name in _BESIDE_NAMES)
    where = "PATH" if sys.platform == "win32" else "LD_LIBRARY_PATH, then the installed libraries"
    return (f"searched: VIREO_LIBRARY (not set), then beside this module ({beside}: none), then "
            f"the system loader for {LIBRARY_NAME} ({where})")


def _load(library_path: str):
    if sys.platform == "win32" and os.path.basename(library_path) == library_path:
        # A bare name gets the system's whole search, PATH included, as for any other program;
        # Python's own default leaves PATH out.
        return ctypes.CDLL(library_path, winmode=0)
    return ctypes.CDLL(library_path)


def _declare(library) -> None:
    # The platform's C convention (cdecl on 64-bit Windows): ctypes.CDLL.
    signatures = {
        "SearchBluetoothDevices": (None, []),
        "GetDeviceCount": (ctypes.c_int32, []),
        "GetDeviceInfo": (None, [ctypes.c_int32, _Text, ctypes.c_int32, _Text, ctypes.c_int32,
                                 ctypes.POINTER(ctypes.c_bool)]),
        "ConnectDevice": (ctypes.c_bool, [_Text]),
        # A pointer, not c_char_p: the text is copied out under the lock, see devices_json().
        "GetDevicesJSON": (ctypes.c_void_p, []),
        "BLE_GetDeviceManufacturer": (ctypes.c_bool, [_Text, _Text, ctypes.c_int32]),
        "BLE_ClearDeviceCache": (ctypes.c_bool, []),
        "BLE_GetDeviceBatteryLevel": (ctypes.c_int32, [_Text]),
        "BLE_CheckDeviceService": (ctypes.c_bool, [_Text, _Text]),
    }
    # vireo's own extension (0.2); a library that predates it has none.
    if hasattr(library, "GetScanReportJSON"):
        signatures["GetScanReportJSON"] = (ctypes.c_void_p, [])
    for name, (restype, argtypes) in signatures.items():
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes


# ctypes lets go of the GIL during a call: the JSON text must be copied before another thread's
# call can replace it. The library keeps one document for the whole process, whichever object
# asked for it, so every object and the module's own functions share this one lock.
_document_lock = threading.Lock()


class Library:
    """The functions of one vireo library, loaded at the first call."""

    def __init__(self, library_path: Optional[str] = None):
        if library_path is not None and not isinstance(library_path, (str, os.PathLike)):
            raise TypeError("the library path must be a str or a path")
        self.library_path = os.fspath(library_path) if library_path is not None \
            else _default_library_path()
        self._searched = "" if library_path is not None else _search_described(self.library_path)
        self._library = None
        self._load_lock = threading.Lock()

    def _lib(self):
        with self._load_lock:
            if self._library is None:
                try:
                    library = _load(self.library_path)
                    _declare(library)
                except (OSError, AttributeError) as error:
                    raise LibraryNotLoadedError(self.library_path, str(error),
                                                self._searched) from error
                self._library = library
            return self._library

    def count(self) -> int:
        """The number of devices; 0 when none is found."""
        return self._lib().GetDeviceCount()

    def info(self, index: int) -> Optional[DeviceInfo]:
        """The device at ``index``, or None outside the list."""
        if not isinstance(index, int) or isinstance(index, bool):
            raise TypeError(f"the index must be an int, not {type(index).__name__}")
        if index < 0 or index > _INT32_MAX:
            return None
        name = (_Unit * _NAME_CAPACITY)()
        address = (_Unit * _ADDRESS_CAPACITY)()
        paired = ctypes.c_bool(False)
        _mark_untouched(address)
        self._lib().GetDeviceInfo(index, name, _NAME_CAPACITY, address, _ADDRESS_CAPACITY,
                                  ctypes.byref(paired))
        if _first_unit(address) == _UNTOUCHED:
            return None
        return DeviceInfo(_text_of(name), _text_of(address), bool(paired.value))

    def list(self) -> None:
        """Prints the device listing on the process's standard output."""
        self._lib().SearchBluetoothDevices()

    def connect(self, address: Optional[str]) -> bool:
        """Announces a connection attempt on standard output; always True."""
        return bool(self._lib().ConnectDevice(_text_argument(address, "the address")))

    def devices_json(self) -> str:
        """The JSON document as the library wrote it."""
        library = self._lib()
        with _document_lock:
            return ctypes.string_at(library.GetDevicesJSON()).decode("utf-8")

    def devices(self) -> List[Any]:
        """The parsed JSON document: every device, then every local adapter."""
        return json.loads(self.devices_json())

    def scan_report(self) -> Optional[Dict[str, Any]]:
        """Why the list this thread received last is what it is (docs/scan-report.md), parsed;
        None from a library without the report."""
        library = self._lib()
        if not hasattr(library, "GetScanReportJSON"):
            return None
        # Replaced at every call from any thread: copied under the documents' lock.
        with _document_lock:
            text = ctypes.string_at(library.GetScanReportJSON()).decode("utf-8")
        return json.loads(text)

    def manufacturer(self, address: Optional[str]) -> Optional[str]:
        """The maker named by the address prefix; None for a None address."""
        text = _text_argument(address, "the address")
        buffer = (_Unit * _MANUFACTURER_CAPACITY)()
        if not self._lib().BLE_GetDeviceManufacturer(text, buffer, _MANUFACTURER_CAPACITY):
            return None
        return _text_of(buffer)

    def battery_level(self, address: Optional[str]) -> int:
        """A simulated level from 1 to 100; -1 for a None address."""
        return self._lib().BLE_GetDeviceBatteryLevel(_text_argument(address, "the address"))

    def has_service(self, address: Optional[str], uuid: Optional[str]) -> bool:
        """Whether the device offers the service with this 16-bit UUID ("1800", "180F", ...)."""
        return bool(self._lib().BLE_CheckDeviceService(_text_argument(address, "the address"),
                                                       _text_argument(uuid, "the service UUID")))

    def clear_cache(self) -> bool:
        """Empties the manufacturer cache; always True."""
        return bool(self._lib().BLE_ClearDeviceCache())


def open(library_path: Optional[str] = None) -> Library:  # noqa: A001 - mirrors the other bindings
    """The library at ``library_path`` (default: beside this module, else $VIREO_LIBRARY)."""
    return Library(library_path)


_default: Optional[Library] = None
_default_lock = threading.Lock()


def _binding() -> Library:
    global _default
    with _default_lock:
        if _default is None:
            _default = Library()
        return _default


def count() -> int:
    return _binding().count()


def info(index: int) -> Optional[DeviceInfo]:
    return _binding().info(index)


def list() -> None:  # noqa: A001 - the name the other bindings use
    _binding().list()


def connect(address: Optional[str]) -> bool:
    return _binding().connect(address)


def devices_json() -> str:
    return _binding().devices_json()


def devices() -> List[Any]:
    return _binding().devices()


def scan_report() -> Optional[Dict[str, Any]]:
    return _binding().scan_report()


def manufacturer(address: Optional[str]) -> Optional[str]:
    return _binding().manufacturer(address)


def battery_level(address: Optional[str]) -> int:
    return _binding().battery_level(address)


def has_service(address: Optional[str], uuid: Optional[str]) -> bool:
    return _binding().has_service(address, uuid)


def clear_cache() -> bool:
    return _binding().clear_cache()
