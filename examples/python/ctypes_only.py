# The library through ctypes alone, on Windows and Linux alike. Its texts are UTF-16 everywhere,
# and ctypes' c_wchar is UTF-16 only on Windows (32-bit elsewhere), so texts cross as arrays of
# 16-bit units.
import ctypes
import json
import sys

vireo = ctypes.CDLL("vireo.dll" if sys.platform == "win32" else "libvireo.so.0")
Text = ctypes.POINTER(ctypes.c_uint16)
vireo.GetDeviceCount.restype = ctypes.c_int32
vireo.GetDeviceInfo.argtypes = [ctypes.c_int32, Text, ctypes.c_int32, Text, ctypes.c_int32,
                                ctypes.POINTER(ctypes.c_bool)]
vireo.GetDeviceInfo.restype = None
vireo.GetDevicesJSON.restype = ctypes.c_char_p
vireo.BLE_GetDeviceManufacturer.argtypes = [Text, Text, ctypes.c_int32]
vireo.BLE_GetDeviceManufacturer.restype = ctypes.c_bool


def utf16(text):
    data = text.encode("utf-16-le") + b"\0\0"
    return (ctypes.c_uint16 * (len(data) // 2)).from_buffer_copy(data)


def text_of(buffer):
    return bytes(buffer).decode("utf-16-le", "replace").split("\0", 1)[0]


name, address, paired = (ctypes.c_uint16 * 256)(), (ctypes.c_uint16 * 18)(), ctypes.c_bool()
for index in range(vireo.GetDeviceCount()):
    address[0] = 0
    vireo.GetDeviceInfo(index, name, 256, address, 18, ctypes.byref(paired))
    if address[0] == 0:
        break  # nothing written: the cache holds a shorter list than the count's scan
    print(f"{index}\t{text_of(name)}\t{text_of(address)}\t{'paired' if paired.value else 'not paired'}")
devices = json.loads(vireo.GetDevicesJSON().decode("utf-8"))  # c_char_p copies the text
print(json.dumps(devices, ensure_ascii=False))
maker = (ctypes.c_uint16 * 21)()
if vireo.BLE_GetDeviceManufacturer(utf16("00:1A:7D:0A:0B:0C"), maker, 21):
    print(text_of(maker))  # Samsung Electronics
