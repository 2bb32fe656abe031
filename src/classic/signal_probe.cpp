#include "classic/signal_probe.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>

#include "classic/address_text.h"
#include "classic/radio_walk.h"
#include "platform/detached_thread.h"
#include "platform/one_shot_value.h"
#include "platform/radio_driver.h"
#include "records/simulated_signal.h"

namespace vireo {
namespace {

std::atomic<int> runningWorkers{0};

}  // namespace

std::int32_t ProbeSignalStrength(BLUETOOTH_ADDRESS address) {
    std::int32_t value = 0;
    auto askRadio = [&](HANDLE radio) {
        unsigned char input[16] = {};
        for (int i = 0; i < 6; ++i) {
            input[i] = address.rgBytes[i];  // little-endian 64-bit address, bytes 6..15 zero
        }
        unsigned char output[4] = {};
        DWORD returned = 0;
        // The last radio that answers decides, also with an answer of 0.
        if (DeviceIoControl(radio, kSignalStrengthControlCode, input, sizeof input, output,
                            sizeof output, &returned, nullptr)) {
            value = output[0];
        }
    };
    WalkRadios(askRadio);
    if (value == 0) {
        value = DrawSignal(kProbeWorkerSignal, FormatAddressText(address.rgBytes));
    }
    return value;
}

std::int32_t MeasureConnectedRssi(const BLUETOOTH_DEVICE_INFO& device,
                                  std::chrono::nanoseconds waitLimit) {
    // Shared with the worker: whoever finishes last frees it.
    auto answer = std::make_shared<OneShotValue>();
    const BLUETOOTH_ADDRESS address = device.Address;
    ++runningWorkers;
    try {
        StartDetachedThread([address, answer] {
            std::int32_t value = 0;
            try {
                value = ProbeSignalStrength(address);
            } catch (...) {
                // Nothing more may be allocated here: the draw names no device.
                value = DrawSignal(kProbeWorkerSignal, {});
            }
            answer->Set(value);
            --runningWorkers;
        });
    } catch (...) {
        --runningWorkers;
        throw;
    }
    if (const std::optional<std::int32_t> value = answer->WaitFor(waitLimit)) {
        return *value;
    }
    // The worker goes on alone; its value goes into a channel nobody reads any more.
    return DrawSignal(kUnmeasuredSignal, FormatAddressText(address.rgBytes));
}

int RunningProbeWorkers() {
    return runningWorkers.load();
}

}  // namespace vireo
