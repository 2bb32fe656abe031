// The codes the BlueZ backend gives for what it meets on the system bus.
#include "platform/error_meaning.h"

namespace vireo {

// Turns a Windows error code, the form in which the backend passes on bus failures, into a short
// identifier and a sentence in BlueZ's terms. The switch keeps no state.
ErrorMeaning MeaningOfError(std::uint32_t code) noexcept {
    switch (code) {
        case 259:  // ERROR_NO_MORE_ITEMS
            return {"nothing-more-found", "there was nothing more to find"};
        case 1062:  // ERROR_SERVICE_NOT_ACTIVE
            return {"stack-not-running", "bluetoothd is not running on the system bus"};
        case 5:  // ERROR_ACCESS_DENIED
            return {"access-denied",
                    "the system bus's policy does not let this user talk to bluetoothd"};
        case 21:  // ERROR_NOT_READY
            return {"adapter-off", "the adapter is switched off"};
        case 31:  // ERROR_GEN_FAILURE
            return {"adapter-failed", "the adapter refused to discover"};
        case 1167:  // ERROR_DEVICE_NOT_CONNECTED
            return {"adapter-gone", "the adapter went away during the scan"};
        // Also the code for searches refused at once during the kStuckMemory period after a missed
        // deadline, so bluetoothd may not have been asked again.
        case 1460:  // ERROR_TIMEOUT
            return {"timed-out", "bluetoothd did not answer in time"};
        case 8:  // ERROR_NOT_ENOUGH_MEMORY
            return {"out-of-memory", "the system ran out of memory"};
        // Codes without a case end here, such as ERROR_NOT_FOUND from DeviceIoControl; so would 0,
        // which means success.
        default:
            return {"platform-error", "the BlueZ backend reported an error"};
    }
}

// Holds only once bluetoothd has answered; its absence is 1062 above.
std::string_view NoRadioMeaning() noexcept {
    return "bluetoothd runs, but the machine has no Bluetooth adapter";
}

}  // namespace vireo
