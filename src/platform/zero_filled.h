// Platform structures are handed over zero-filled apart from the fields the caller sets. Braces
// initialise the members but leave padding bytes unspecified, so the whole object is cleared.
#pragma once

#include <cstring>
#include <type_traits>

namespace vireo {

template <typename Record>
void ZeroFill(Record& record) noexcept {
    static_assert(std::is_trivially_copyable_v<Record>, "only plain platform structures");
    std::memset(&record, 0, sizeof(Record));
}

}  // namespace vireo
