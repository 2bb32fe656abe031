#include "export/json_document.h"

#include <string_view>

#include "classic/address_text.h"
#include "export/json_escape.h"
#include "export/utf8_conversion.h"

namespace vireo {
namespace {

// One comma between neighbours, whether they are devices or adapters.
void AppendSeparator(std::string& document) {
    if (document.back() != '[') {
        document += ',';
    }
}

// `value` is UTF-8; it is escaped straight into the document.
void AppendStringMember(std::string& document, std::string_view key, std::string_view value) {
    document += '"';
    document += key;
    document += "\":\"";
    AppendJsonEscaped(document, value);
    document += '"';
}

void AppendBareMember(std::string& document, std::string_view key, std::string_view value) {
    document += '"';
    document += key;
    document += "\":";
    document += value;
}

std::string_view JsonFlag(bool flag) {
    return flag ? "true" : "false";
}

void AppendDevice(std::string& document, const BluetoothDeviceInfo& device) {
    const std::string convertedName = WideToUtf8(device.name);
    // A name that is missing or cannot be converted still shows as something readable.
    const std::string_view name =
        convertedName.empty() ? std::string_view("unknown") : std::string_view(convertedName);
    const std::string address = WideToUtf8(device.address);
    const std::string manufacturer = WideToUtf8(device.manufacturer);
    const std::string deviceType = WideToUtf8(device.deviceType);

    AppendSeparator(document);
    document += '{';
    AppendStringMember(document, "name", name);
    document += ',';
    AppendStringMember(document, "address", address);
    document += ',';
    AppendBareMember(document, "paired", JsonFlag(device.paired));
    document += ',';
    AppendBareMember(document, "connected", JsonFlag(device.connected));
    document += ',';
    AppendBareMember(document, "remembered", JsonFlag(device.remembered));
    document += ',';
    AppendStringMember(document, "deviceType", deviceType);
    document += ',';
    AppendBareMember(document, "rssi", std::to_string(device.rssi));
    document += ',';
    AppendStringMember(document, "manufacturer", manufacturer);
    document += '}';
}

void AppendAdapter(std::string& document, const LocalAdapter& adapter) {
    const std::string name = WideToUtf8(adapter.name);
    const std::string address = WideToUtf8(adapter.address);

    AppendSeparator(document);
    document += '{';
    AppendStringMember(document, "name", name);
    document += ',';
    AppendStringMember(document, "address", address);
    document +=
        ",\"paired\":true,\"connected\":true,\"remembered\":true,\"deviceType\":\"Local "
        "Adapter\",\"rssi\":0,\"manufacturer\":\"Local\",\"isLocalAdapter\":true}";
}

// Enough for most documents in one allocation: a device object takes some 130 bytes besides
// its texts, and a text unit rarely more than two bytes; the adapters add a few hundred.
std::size_t ExpectedDocumentSize(const DeviceList& devices) {
    std::size_t size = 512;
    for (const BluetoothDeviceInfo& device : devices) {
        size += 140 + 2 * (device.name.size() + device.address.size() + device.deviceType.size() +
                           device.manufacturer.size());
    }
    return size;
}

}  // namespace

std::string BuildDevicesJson(const DeviceList& devices, const std::vector<LocalAdapter>& adapters) {
    std::string document;
    document.reserve(ExpectedDocumentSize(devices));
    document += '[';
    for (const BluetoothDeviceInfo& device : devices) {
        if (IsAllZeroAddress(device.address)) {
            continue;
        }
        AppendDevice(document, device);
    }
    for (const LocalAdapter& adapter : adapters) {
        AppendAdapter(document, adapter);
    }
    document += ']';
    return document;
}

}  // namespace vireo
