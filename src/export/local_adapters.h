// The computer's own Bluetooth adapters as the JSON document lists them.
#pragma once

#include <string>
#include <vector>

namespace vireo {

struct LocalAdapter {
    std::u16string name;     // as the radio reports it; may be empty
    std::u16string address;  // the address text
};

// Every local radio whose information can be read, in the platform's order. Read anew on every
// call, never cached; a radio that cannot describe itself is left out without a message.
std::vector<LocalAdapter> ReadLocalAdapters();

}  // namespace vireo
