/*
 * Writes a device list as one JSON document through RapidJSON, Boost.JSON or, where it is built
 * in, yyjson. WriteWithPeer picks the writer. Each writer converts the UTF-16 texts into a
 * Utf8Texts block of its own, adds one object per device in list order, then the radio's object
 * with its extra isLocalAdapter member. It returns the document's size in bytes and hands out the
 * bytes only if given a string. The members must keep the same order in every writer, because
 * json_bench.cpp compares the bytes with those of GetDevicesJSON.
 */
#include "json_peers.h"

#include <rapidjson/rapidjson.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <boost/json.hpp>
#include <boost/version.hpp>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "export/wide_to_utf8.h"

#ifdef VIREO_BENCH_HAVE_YYJSON
#include <yyjson.h>
#endif

namespace vireo::bench {
namespace {

// The one radio of the bench scenario, as the document lists it.
constexpr char16_t kRadioName[] = u"Intel(R) Wireless Bluetooth(R)";
// As string views these arrays end before their terminating zero, which is therefore never
// converted.
constexpr char16_t kRadioAddress[] = u"00:1A:7D:DA:71:13";

// The converted texts of one document, side by side in one block sized for their longest form,
// so that a peer that keeps references to them until it writes (yyjson) may do so.
class Utf8Texts {
  public:
    // Sizes the block for one conversion of each text of this list and of the radio. It never
    // grows, so converting other or repeated texts could run past its end.
    explicit Utf8Texts(const DeviceList& devices) {
        // sizeof counts bytes, two per UTF-16 unit, and includes the terminators, so this
        // overestimates: 62 + 36 = 98 units for texts of 30 and 17.
        std::size_t units = sizeof kRadioName + sizeof kRadioAddress;
        for (const DeviceEntry& device : devices) {
            units += device.name.size() + device.address.size() + device.deviceType.size() +
                     device.manufacturer.size();
        }
        // Three bytes are the most one UTF-16 unit can need: a surrogate pair takes four bytes for
        // its two units. An empty list gets 3 * 98 = 294 bytes.
        bytes_ = std::make_unique_for_overwrite<char[]>(3 * units);
    }

    // Appends the text to the block and returns a view of it. The block never moves, so earlier
    // views stay valid for as long as this object lives.
    std::string_view Convert(std::u16string_view text) {
        // Captures nothing and gets the object through the context pointer. It ignores the number
        // it is passed, because the constructor has already made room for every text.
        const auto tail = [](std::size_t, void* context) {
            auto& self = *static_cast<Utf8Texts*>(context);
            return self.bytes_.get() + self.used_;
        };
        const std::size_t size = WideToUtf8Into(text, tail, this);
        const std::string_view converted(bytes_.get() + used_, size);
        // Advanced only after the conversion, so that the callback names the same start however
        // often it is called for one text.
        used_ += size;
        return converted;
    }

  private:
    std::unique_ptr<char[]> bytes_;  // not zero-filled: every byte read is written first
    std::size_t used_ = 0;
};

// One object's texts in the order the export hands them to the converter: name, address,
// manufacturer, device type.
struct ObjectTexts {
    // These are views into the Utf8Texts block or of string literals, so an ObjectTexts must not
    // be used after its Utf8Texts is gone.
    std::string_view name;
    std::string_view address;
    std::string_view manufacturer;
    std::string_view deviceType;
};

ObjectTexts ConvertDevice(Utf8Texts& texts, const DeviceEntry& device) {
    ObjectTexts object;
    object.name = texts.Convert(device.name);
    // An empty name becomes the literal "unknown", which takes no room in the block.
    if (object.name.empty()) {
        object.name = "unknown";
    }
    object.address = texts.Convert(device.address);
    object.manufacturer = texts.Convert(device.manufacturer);
    object.deviceType = texts.Convert(device.deviceType);
    return object;
}

ObjectTexts ConvertRadio(Utf8Texts& texts) {
    // Braces evaluate from left to right, so the name is converted before the address. The two
    // literals follow the field order: manufacturer first, then device type.
    return {texts.Convert(kRadioName), texts.Convert(kRadioAddress), "Local", "Local Adapter"};
}

// Streams the document straight into a buffer, with no tree of values in between.
std::size_t WithRapidjson(const DeviceList& devices, std::string* copy) {
    Utf8Texts texts(devices);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    const auto text = [&writer](std::string_view value) {
        // The length is passed explicitly because the converted texts lie side by side without
        // terminators.
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    // Writes the eight members common to devices and radio. It leaves the object open, so that the
    // radio can add its ninth before EndObject.
    const auto members = [&](const ObjectTexts& object, bool paired, bool connected,
                             bool remembered, int rssi) {
        writer.Key("name");
        text(object.name);
        writer.Key("address");
        text(object.address);
        writer.Key("paired");
        writer.Bool(paired);
        writer.Key("connected");
        writer.Bool(connected);
        writer.Key("remembered");
        writer.Bool(remembered);
        writer.Key("deviceType");
        text(object.deviceType);
        writer.Key("rssi");
        writer.Int(rssi);
        writer.Key("manufacturer");
        text(object.manufacturer);
    };
    writer.StartArray();
    for (const DeviceEntry& device : devices) {
        writer.StartObject();
        members(ConvertDevice(texts, device), device.paired, device.connected, device.remembered,
                device.rssi);
        writer.EndObject();
    }
    writer.StartObject();
    members(ConvertRadio(texts), true, true, true, 0);
    writer.Key("isLocalAdapter");
    writer.Bool(true);
    writer.EndObject();
    writer.EndArray();
    if (copy != nullptr) {
        copy->assign(buffer.GetString(), buffer.GetSize());
    }
    return buffer.GetSize();
}

// Boost.JSON has no streaming writer: the document is built as its own values (in a monotonic
// resource, its fastest way) and serialised.
std::size_t WithBoostJson(const DeviceList& devices, std::string* copy) {
    Utf8Texts texts(devices);
    // Declared before the document, which is then destroyed first: the values live in this
    // resource's memory.
    boost::json::monotonic_resource resource;
    boost::json::array document(&resource);
    // One more than the devices, for the radio: 10 devices make 11 objects.
    document.reserve(devices.size() + 1);
    const auto object = [&](const ObjectTexts& converted, bool paired, bool connected,
                            bool remembered, int rssi) -> boost::json::object& {
        // The object is made inside the array and so uses the array's memory resource. The
        // reference is used only until the next object is added.
        boost::json::object& members = document.emplace_back(boost::json::object_kind).as_object();
        // Eight common members and isLocalAdapter; only the radio's object fills all nine.
        members.reserve(9);
        members.emplace("name", converted.name);
        members.emplace("address", converted.address);
        members.emplace("paired", paired);
        members.emplace("connected", connected);
        members.emplace("remembered", remembered);
        members.emplace("deviceType", converted.deviceType);
        members.emplace("rssi", rssi);
        members.emplace("manufacturer", converted.manufacturer);
        return members;
    };
    for (const DeviceEntry& device : devices) {
        object(ConvertDevice(texts, device), device.paired, device.connected, device.remembered,
               device.rssi);
    }
    // Added to the object just returned, so that isLocalAdapter comes after manufacturer, as in
    // the other writers.
    object(ConvertRadio(texts), true, true, true, 0).emplace("isLocalAdapter", true);
    const std::string bytes = boost::json::serialize(document);
    if (copy != nullptr) {
        *copy = bytes;
    }
    return bytes.size();
}

#ifdef VIREO_BENCH_HAVE_YYJSON
// yyjson writes from its mutable document; the texts are referenced where they were converted.
std::size_t WithYyjson(const DeviceList& devices, std::string* copy) {
    // Must outlive the write below, since the document holds only pointers to these texts.
    Utf8Texts texts(devices);
    yyjson_mut_doc* document = yyjson_mut_doc_new(nullptr);
    yyjson_mut_val* array = yyjson_mut_arr(document);
    yyjson_mut_doc_set_root(document, array);
    const auto object = [&](const ObjectTexts& converted, bool paired, bool connected,
                            bool remembered, int rssi) {
        yyjson_mut_val* members = yyjson_mut_arr_add_obj(document, array);
        const auto text = [&](const char* key, std::string_view value) {
            // Neither key nor value is copied: the keys are string literals and the values stay in
            // the Utf8Texts block.
            yyjson_mut_obj_add_strn(document, members, key, value.data(), value.size());
        };
        text("name", converted.name);
        text("address", converted.address);
        yyjson_mut_obj_add_bool(document, members, "paired", paired);
        yyjson_mut_obj_add_bool(document, members, "connected", connected);
        yyjson_mut_obj_add_bool(document, members, "remembered", remembered);
        text("deviceType", converted.deviceType);
        yyjson_mut_obj_add_int(document, members, "rssi", rssi);
        text("manufacturer", converted.manufacturer);
        return members;
    };
    for (const DeviceEntry& device : devices) {
        object(ConvertDevice(texts, device), device.paired, device.connected, device.remembered,
               device.rssi);
    }
    yyjson_mut_obj_add_bool(document, object(ConvertRadio(texts), true, true, true, 0),
                            "isLocalAdapter", true);
    std::size_t size = 0;
    // A failed write returns null, in which case the caller's string is left as it was.
    char* bytes = yyjson_mut_write(document, YYJSON_WRITE_NOFLAG, &size);
    if (copy != nullptr && bytes != nullptr) {
        copy->assign(bytes, size);
    }
    // Written with the default allocator, so the text is released with free; the document has its
    // own release function.
    std::free(bytes);
    yyjson_mut_doc_free(document);
    return size;
}
#endif

}  // namespace

// Callers ask this first, because WriteWithPeer returns only a size of 0 for a peer that is not
// built. The parameter goes unread when yyjson is built in, hence the attribute.
bool HasJsonPeer([[maybe_unused]] JsonPeer peer) {
#ifdef VIREO_BENCH_HAVE_YYJSON
    return true;
#else
    return peer != JsonPeer::Yyjson;
#endif
}

std::string JsonPeerName(JsonPeer peer) {
    switch (peer) {
        case JsonPeer::Rapidjson:
            return "rapidjson " RAPIDJSON_VERSION_STRING;
        case JsonPeer::BoostJson:
            // BOOST_VERSION holds the major version times 100000, plus the minor times 100, plus
            // the patch level: a value of 312345 would read as 3.123.
            return "Boost.JSON " + std::to_string(BOOST_VERSION / 100000) + "." +
                   std::to_string(BOOST_VERSION / 100 % 1000);
        case JsonPeer::Yyjson:
#ifdef VIREO_BENCH_HAVE_YYJSON
            return std::string("yyjson ") + YYJSON_VERSION_STRING;
#else
            return "yyjson (not built)";
#endif
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// With a null copy the bytes are not handed out, so a timed loop that needs only the size is
// spared that copy.
std::size_t WriteWithPeer(JsonPeer peer, const DeviceList& devices, std::string* copy) {
    switch (peer) {
        case JsonPeer::Rapidjson:
            return WithRapidjson(devices, copy);
        case JsonPeer::BoostJson:
            return WithBoostJson(devices, copy);
        case JsonPeer::Yyjson:
#ifdef VIREO_BENCH_HAVE_YYJSON
            return WithYyjson(devices, copy);
#else
            // Falls through to the size of 0 and leaves the copy untouched.
            break;
#endif
    }
    return 0;
}

}  // namespace vireo::bench
