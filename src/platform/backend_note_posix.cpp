// The backend note: in a note section of its own, which the linker places in the library's note
// segment, so a loaded library can be asked through its program headers without reading the file.
#include <cstddef>
#include <cstdint>

#include "platform/backend_note.h"

namespace vireo {
namespace {

constexpr char kBackend[] = VIREO_BACKEND_NAME;

// Owner and text are each padded to four bytes, as the ELF note layout wants.
constexpr std::size_t Padded(std::size_t size) {
    return (size + 3) / 4 * 4;
}

struct BackendNote {
    std::uint32_t ownerSize = sizeof backend_note::kOwner;
    std::uint32_t textSize = sizeof kBackend;
    std::uint32_t type = backend_note::kType;
    char owner[Padded(sizeof backend_note::kOwner)] = {};
    char text[Padded(sizeof kBackend)] = {};

    constexpr BackendNote() {
        for (std::size_t i = 0; i < sizeof backend_note::kOwner; ++i) {
            owner[i] = backend_note::kOwner[i];
        }
        for (std::size_t i = 0; i < sizeof kBackend; ++i) {
            text[i] = kBackend[i];
        }
    }
};

[[gnu::section(".note.vireo.backend"), gnu::used,
  gnu::aligned(4)]] constexpr BackendNote kBackendNote;

}  // namespace
}  // namespace vireo
