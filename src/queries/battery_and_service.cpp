// Simulated battery level and service check: answers from the C runtime's generator, for any
// address, without contacting a device.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "boundary/c_boundary.h"
#include "platform/random_draw.h"
#include "platform/wide_text.h"
#include "vireo.h"

namespace vireo {
namespace {

// Each export restarts the generator from the clock once, at the first call that draws from
// it. Atomic because any thread may make that first call; two that race both seed, harmlessly.
std::atomic<bool> batterySeeded{false};
std::atomic<bool> serviceSeeded{false};

void SeedOnce(std::atomic<bool>& seeded) {
    if (!seeded.load()) {
        std::srand(static_cast<unsigned>(static_cast<std::uint32_t>(std::time(nullptr))));
        seeded.store(true);
    }
}

}  // namespace
}  // namespace vireo

extern "C" VIREO_API int32_t VIREO_CALL BLE_GetDeviceBatteryLevel(const vireo_char* address) {
    if (address == nullptr) {
        return vireo::answer_on_failure::kBatteryLevel;
    }
    return vireo::AtCBoundary(vireo::answer_on_failure::kBatteryLevel, [] {
        vireo::SeedOnce(vireo::batterySeeded);
        return static_cast<int32_t>(vireo::DrawRandom() % 100 + 1);
    });
}

extern "C" VIREO_API bool VIREO_CALL BLE_CheckDeviceService(const vireo_char* address,
                                                            const vireo_char* serviceUuid) {
    if (address == nullptr || serviceUuid == nullptr) {
        return vireo::answer_on_failure::kDeviceService;
    }
    return vireo::AtCBoundary(vireo::answer_on_failure::kDeviceService, [serviceUuid] {
        const std::u16string service = vireo::TextFromCaller(serviceUuid);
        if (service == u"1800") {
            return true;
        }
        if (service == u"180F") {
            vireo::SeedOnce(vireo::serviceSeeded);
            return vireo::DrawRandom() % 2 == 0;
        }
        return service == u"180A";
    });
}
