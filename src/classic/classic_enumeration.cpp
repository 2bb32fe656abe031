/*
 * Searches each radio twice, first without and then with a fresh inquiry, and turns the results
 * into records keyed by address text. WalkRadios supplies the radio handles, SearchDevices starts
 * each search, and AddClassicDevices takes over the search handle and fills the map. One parameter
 * block and one device structure serve all the searches, so only the radio and the inquiry flag
 * change between them. A search that fails is reported and the walk goes on.
 */
#include "classic/classic_enumeration.h"

#include <cstdlib>
#include <string>

#include "classic/address_text.h"
#include "classic/classic_messages.h"
#include "classic/device_type.h"
#include "classic/radio_walk.h"
#include "platform/scoped_handle.h"
#include "platform/wide_text.h"
#include "platform/zero_filled.h"
#include "records/scan_journal.h"
#include "records/simulated_signal.h"

namespace vireo {
namespace {

// An inquiry of 4 units of 1.28 s.
constexpr UCHAR kInquiryTimeoutMultiplier = 4;

// The error code arrives as a value, so the callers' GetLastError runs before the text is built
// here and cannot pick up a later call's error.
void ReportFailure(const char* message, DWORD error, ScanEvent event) {
    WriteScanLine(std::string(message) + std::to_string(error), {event, error});
}

BluetoothDeviceInfo RecordOf(const BLUETOOTH_DEVICE_INFO& device, std::u16string address,
                             std::chrono::nanoseconds probeWait) {
    BluetoothDeviceInfo record;
    record.name = TextFromWideField(device.szName, BLUETOOTH_MAX_NAME_SIZE);
    record.address = std::move(address);
    // The platform's BOOLs count as set only when they are exactly 1.
    record.paired = device.fAuthenticated == 1 || device.fRemembered == 1;
    record.connected = device.fConnected == 1;
    record.remembered = device.fRemembered == 1;
    record.classOfDevice = device.ulClassofDevice;
    record.deviceType = DeviceTypeFromClass(device.ulClassofDevice);
    // Any nonzero fConnected starts the probe, which can hold up the search for as long as
    // probeWait per device. The other branch draws from record.address, so the address must
    // already be set.
    record.rssi = device.fConnected != 0 ? MeasureConnectedRssi(device, probeWait)
                                         : DrawSignal(kUnmeasuredSignal, record.address);
    record.manufacturer = u"Unknown";
    return record;
}

// Runs one device search on the radio that `params` names; reports its failure.
void SearchDevices(BLUETOOTH_DEVICE_SEARCH_PARAMS& params, BOOL issueInquiry,
                   BLUETOOTH_DEVICE_INFO& device, DeviceMap& devices, const char* failureMessage,
                   ScanEvent failureEvent, std::chrono::nanoseconds probeWait) {
    params.fIssueInquiry = issueInquiry;
    HBLUETOOTH_DEVICE_FIND search = BluetoothFindFirstDevice(&params, &device);
    if (search == nullptr) {
        ReportFailure(failureMessage, GetLastError(), failureEvent);
        return;
    }
    AddClassicDevices(search, device, devices, probeWait);
}

}  // namespace

void AddClassicDevices(HBLUETOOTH_DEVICE_FIND search, BLUETOOTH_DEVICE_INFO& device,
                       DeviceMap& devices, std::chrono::nanoseconds probeWait) {
    // Owns the search from here on, so it is closed even when building a record throws.
    ScopedDeviceFind owner(search);
    // The search's start has already filled `device` with the first result, so the body runs
    // before the next one is fetched. A `continue` jumps to the loop condition and so still moves
    // on to the next device.
    do {
        std::u16string address = FormatAddressText(device.Address.rgBytes);
        if (IsNoAddress(address)) {
            continue;
        }
        // The first record for an address stands: the inquiry often returns a known device
        // again, and a second radio sees the same devices.
        if (devices.contains(address)) {
            continue;
        }
        // Built before the map is touched: if the probe throws, no empty record is left under this
        // address.
        BluetoothDeviceInfo record = RecordOf(device, address, probeWait);
        devices[address] = std::move(record);
    } while (BluetoothFindNextDevice(owner.get(), &device));
}

void ScanClassicDevices(DeviceMap& devices, std::chrono::nanoseconds probeWait) {
    BLUETOOTH_DEVICE_SEARCH_PARAMS searchParams;
    ZeroFill(searchParams);
    searchParams.dwSize = sizeof(searchParams);
    searchParams.fReturnAuthenticated = TRUE;
    searchParams.fReturnRemembered = TRUE;
    searchParams.fReturnUnknown = TRUE;
    searchParams.fReturnConnected = TRUE;
    // Applies to the search that issues an inquiry: 4 x 1.28 s gives up to 5.12 s on each radio.
    searchParams.cTimeoutMultiplier = kInquiryTimeoutMultiplier;

    BLUETOOTH_DEVICE_INFO device;
    ZeroFill(device);
    // The platform checks dwSize to know the structure's layout, so it must be set before the
    // first search.
    device.dwSize = sizeof(device);

    int radioCount = 0;
    auto searchRadio = [&](HANDLE radio) {
        ++radioCount;
        WriteScanLine(std::string(classic_messages::kRadioFound) + std::to_string(radioCount),
                      {ScanEvent::kRadioFound, static_cast<std::uint32_t>(radioCount)});
        searchParams.hRadio = radio;
        // Both searches run on every radio, whatever the first one found.
        SearchDevices(searchParams, FALSE, device, devices, classic_messages::kKnownSearchFailed,
                      ScanEvent::kKnownSearchFailed, probeWait);
        SearchDevices(searchParams, TRUE, device, devices, classic_messages::kInquirySearchFailed,
                      ScanEvent::kInquiryFailed, probeWait);
    };
    // The count is written while the radio search is still open: it closes the walk.
    auto countRadios = [&radioCount] {
        WriteScanLine(std::string(classic_messages::kRadioCountBefore) +
                          std::to_string(radioCount) + classic_messages::kRadioCountAfter,
                      {ScanEvent::kRadioCount, static_cast<std::uint32_t>(radioCount)});
    };
    // On false neither callback has run, so no count line is written, and the error code is still
    // that of the radio search.
    if (!WalkRadios(searchRadio, countRadios)) {
        ReportFailure(classic_messages::kNoRadio, GetLastError(), ScanEvent::kNoRadio);
    }
}

}  // namespace vireo
