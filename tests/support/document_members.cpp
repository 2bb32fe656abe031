/*
 * Takes the expected member names straight from the schema file whose path the build supplies, so
 * tests need no second list.
 */
#include "document_members.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace vireo::test {

std::vector<std::string> DocumentMembers(const std::string& kind) {
    // Read in the schema's own order of members, which is the document's.
    std::ifstream file(VIREO_DEVICES_SCHEMA, std::ios::binary);
    // ordered_json keeps the file's order, where plain json would sort the names. Parsing without
    // exceptions turns a missing or malformed file into a discarded value, caught below.
    const auto schema = nlohmann::ordered_json::parse(file, nullptr, false);
    if (schema.is_discarded() || !schema.contains("definitions") ||
        !schema["definitions"].contains(kind)) {
        ADD_FAILURE() << "cannot read the " << kind << " members from " << VIREO_DEVICES_SCHEMA;
        return {};
    }
    std::vector<std::string> members;
    for (const auto& [name, definition] : schema["definitions"][kind]["properties"].items()) {
        members.push_back(name);
    }
    return members;
}

}  // namespace vireo::test
