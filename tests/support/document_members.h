// The members of the JSON document's objects, in their order, as docs/devices.schema.json lists
// them: the one list that the tests hold documents to.
#pragma once

#include <string>
#include <vector>

namespace vireo::test {

// "device" or "adapter": the member names of that object, in the document's order. Fails the
// test (and gives nothing) when the schema cannot be read.
std::vector<std::string> DocumentMembers(const std::string& kind);

}  // namespace vireo::test
