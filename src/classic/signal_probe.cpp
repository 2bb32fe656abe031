#include "classic/signal_probe.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>

#include "classic/address_text.h"
#include "classic/radio_walk.h"
#include "platform/detached_thread.h"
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
    // The producer end lives in the worker alone: whoever finishes last frees the shared state.
    auto producer = std::make_shared<std::promise<std::int32_t>>();
    std::future<std::int32_t> answer = producer->get_future();
    const BLUETOOTH_ADDRESS address = device.Address;
    ++runningWorkers;
    try {
        StartDetachedThread([address, producer = std::move(producer)] {
            std::int32_t value = 0;
            try {
                value = ProbeSignalStrength(address);
            } catch (...) {
                // Nothing more may be allocated here: the draw names no device.
                value = DrawSignal(kProbeWorkerSignal, {});
            }
            producer->set_value(value);
            --runningWorkers;
        });
    } catch (...) {
        --runningWorkers;
        throw;
    }
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    if (answer.wait_until(deadline) == std::future_status::ready) {
        return answer.get();
    }
    // The worker goes on alone; its value goes into a channel nobody reads any more.
    return DrawSignal(kUnmeasuredSignal, FormatAddressText(address.rgBytes));
}

int RunningProbeWorkers() {
    return runningWorkers.load();
}

}  // namespace vireo
