// The computer's own Bluetooth adapters as the JSON document lists them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vireo {

struct LocalAdapter {
    std::u16string name;     // as the radio reports it; may be empty
    std::u16string address;  // the address text
};

// The same texts where they lie, valid during the visit that hands them over.
struct LocalAdapterView {
    std::u16string_view name;
    std::u16string_view address;
};

// Calls `visit` for every local radio whose information can be read, in the platform's order,
// while that radio's handle is still open: what is made of one radio is done before the next is
// asked. Read anew on every call, never cached; a radio that cannot describe itself is left out
// without a message. An exception from `visit` passes after the handles are closed.
using LocalAdapterVisitor = void (*)(const LocalAdapterView& adapter, void* context);
void WalkLocalAdaptersWith(LocalAdapterVisitor visit, void* context);

template <typename Visit>
void WalkLocalAdapters(Visit& visit) {
    WalkLocalAdaptersWith([](const LocalAdapterView& adapter,
                             void* context) { (*static_cast<Visit*>(context))(adapter); },
                          &visit);
}

// The same adapters gathered into a list.
std::vector<LocalAdapter> ReadLocalAdapters();

}  // namespace vireo
