// The JSON document's peers. Each writes GetDevicesJSON's bytes from the records where they lie
// (the cache's own list, handed in by reference), converting every text with the library's own
// converter (two platform calls a text, as the export makes them), so that what differs between
// them and the export is the writing alone.
#pragma once

#include <cstddef>
#include <string>

#include "records/device_list.h"

namespace vireo::bench {

enum class JsonPeer { Rapidjson, BoostJson, Yyjson };

// Whether this build has the peer (yyjson only when its source folder was named).
bool HasJsonPeer(JsonPeer peer);

// The peer's name and version, for the tables.
std::string JsonPeerName(JsonPeer peer);

// Writes the document of `devices` and the bench scenario's one radio, as a new document each
// time; returns its length. The bytes go to `copy` when it is not null.
std::size_t WriteWithPeer(JsonPeer peer, const DeviceList& devices, std::string* copy = nullptr);

}  // namespace vireo::bench
