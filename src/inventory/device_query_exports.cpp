// The exports that count, look up, list and "connect" devices.
#include <iostream>
#include <sstream>

#include "boundary/c_boundary.h"
#include "inventory/console_setup.h"
#include "inventory/scan_coordinator.h"
#include "platform/console.h"
#include "platform/wide_text.h"
#include "vireo.h"

namespace vireo {
namespace {

// The count as the wide output stream's locale writes numbers.
std::u16string CountText(std::size_t count) {
    const auto lock = LockConsoleLocales();
    std::wostringstream text;
    try {
        text.imbue(std::wcout.getloc());
    } catch (...) {
    }
    text << static_cast<unsigned long long>(count);
    const std::wstring wide = text.str();
    return std::u16string(wide.begin(), wide.end());
}

std::u16string ListingLine(const DeviceEntry& device) {
    std::u16string line = u"名称: ";
    line += device.name;
    line += u", 地址: ";
    line += device.address;
    line += u", 已配对: ";
    line += device.paired ? u"是" : u"否";
    return line;
}

}  // namespace
}  // namespace vireo

extern "C" {

VIREO_API void VIREO_CALL SearchBluetoothDevices(void) {
    vireo::AtCBoundary([] {
        vireo::SetupConsole();
        vireo::WriteWideLine(u"开始搜索蓝牙设备...");
        // The cache's own list, shared: the lines are written without holding the cache lock,
        // and without a copy of the list.
        const vireo::SharedDeviceList devices = vireo::AtCBoundary(
            vireo::answer_on_failure::SharedScannedDevices(), vireo::ScanSharedDevices);
        vireo::WriteWideLine(u"找到 " + vireo::CountText(devices->size()) + u" 个蓝牙设备:");
        for (const auto& device : *devices) {
            vireo::WriteWideLine(vireo::ListingLine(device));
        }
    });
}

VIREO_API int32_t VIREO_CALL GetDeviceCount(void) {
    return vireo::AtCBoundary(vireo::answer_on_failure::kDeviceCount, [] {
        std::size_t count = 0;
        auto countDevices = [&count](const vireo::DeviceList& devices) { count = devices.size(); };
        vireo::ReadScannedDevices(countDevices);
        return static_cast<int32_t>(count);
    });
}

VIREO_API void VIREO_CALL GetDeviceInfo(int32_t index, vireo_char* nameBuffer, int32_t nameCapacity,
                                        vireo_char* addressBuffer, int32_t addressCapacity,
                                        bool* paired) {
    vireo::AtCBoundary([&] {
        // Only the one record is copied, straight into the caller's buffers.
        // By value: the copy reads its arguments from the lambda itself, not through the frame.
        auto copyDevice = [=](const vireo::DeviceList& devices) {
            if (index < 0 || static_cast<std::size_t>(index) >= devices.size()) {
                return;
            }
            const vireo::DeviceEntry& device = devices[static_cast<std::size_t>(index)];
            vireo::CopyTruncatedToCaller(device.name, nameBuffer, nameCapacity);
            vireo::CopyTruncatedToCaller(device.address, addressBuffer, addressCapacity);
            if (paired != nullptr) {
                *paired = device.paired;
            }
        };
        vireo::ReadScannedDevices(copyDevice);
    });
}

VIREO_API bool VIREO_CALL ConnectDevice(const vireo_char* address) {
    return vireo::AtCBoundary(vireo::answer_on_failure::kConnectDevice, [address] {
        vireo::WriteWideLine(u"尝试连接到设备: " + vireo::TextFromCaller(address));
        return true;
    });
}

}  // extern "C"
