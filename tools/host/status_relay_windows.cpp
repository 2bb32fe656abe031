// Windows shows no status line yet: the library writes its listing to a console through the
// console itself, past any pipe, so a status line could not be taken away before the listing.
#include "status_relay.h"

namespace vireo_host {

struct StatusRelay::State {};

StatusRelay::StatusRelay(RelayMode, bool) {}

StatusRelay::~StatusRelay() = default;

ScanUnderWay::ScanUnderWay() = default;

ScanUnderWay::~ScanUnderWay() = default;

}  // namespace vireo_host
