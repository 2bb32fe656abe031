// The Windows stack's codes, which the simulator gives as well.
#include "platform/error_meaning.h"

namespace vireo {

// Each case pairs a short key with a sentence, and the key alone does not identify the code: 6 and
// 1167 both give "adapter-gone" with different sentences, while 8 and 14 share key and sentence.
ErrorMeaning MeaningOfError(std::uint32_t code) noexcept {
    switch (code) {
        // Windows ends an enumeration with this code, so it gets wording of its own that does not
        // sound like a failure.
        case 259:  // ERROR_NO_MORE_ITEMS
            return {"nothing-more-found", "there was nothing more to find"};
        case 5:  // ERROR_ACCESS_DENIED
            return {"access-denied", "the system refused the search"};
        case 6:  // ERROR_INVALID_HANDLE
            return {"adapter-gone", "the radio went away during the search"};
        case 8:   // ERROR_NOT_ENOUGH_MEMORY
        case 14:  // ERROR_OUTOFMEMORY
            return {"out-of-memory", "the system ran out of memory"};
        case 21:  // ERROR_NOT_READY
            return {"adapter-off", "the radio is not ready (switched off)"};
        case 31:  // ERROR_GEN_FAILURE
            return {"adapter-failed", "the radio does not function"};
        case 87:  // ERROR_INVALID_PARAMETER
            return {"invalid-parameter", "the driver rejected the request"};
        case 1062:  // ERROR_SERVICE_NOT_ACTIVE
            return {"stack-not-running", "the Bluetooth support service is not running"};
        case 1167:  // ERROR_DEVICE_NOT_CONNECTED
            return {"adapter-gone", "the radio is no longer connected"};
        case 1460:  // ERROR_TIMEOUT
            return {"timed-out", "the system did not answer in time"};
        // Takes every code not listed above, 0 included, so success has to be told apart before
        // calling.
        default:
            return {"platform-error", "the system reported an error"};
    }
}

// Needs no code: BluetoothFindFirstRadio reports a missing radio with 259 too, which the switch
// above words as a finished search.
std::string_view NoRadioMeaning() noexcept {
    return "the computer has no Bluetooth radio";
}

}  // namespace vireo
