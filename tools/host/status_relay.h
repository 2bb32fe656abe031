// A live status line on a terminal while a call scans: what the scan waits for and how long it
// has taken against how long it should take. It is shown only when standard error is a terminal
// and goes the moment the listing starts (the call returns, or the library's listing arrives).
//
// While it is on, the program's standard error (and its standard output, when both lead to the
// same terminal) flow through one pipe and a relay thread, which writes each line whole, erasing
// the status line before and drawing it again after; one pipe keeps the two streams' order. The
// library's code page 936 lines are shown as `mode` says, as MessageRelay does.
#pragma once

#include <memory>

#include "message_relay.h"

namespace vireo_host {

class StatusRelay {
  public:
    // `wanted`: the command scans and --quiet was not given. Nothing happens unless standard
    // error is a terminal as well.
    StatusRelay(RelayMode mode, bool wanted);
    ~StatusRelay();  // every line written before has been passed on
    StatusRelay(const StatusRelay&) = delete;
    StatusRelay& operator=(const StatusRelay&) = delete;

    // Whether this relay shows the status line (and does the conversion itself).
    bool Active() const { return state_ != nullptr; }

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// While one lives, a call that may scan is under way on the active relay, if there is one: the
// status line counts from its start and goes when it ends.
class ScanUnderWay {
  public:
    ScanUnderWay();
    ~ScanUnderWay();
    ScanUnderWay(const ScanUnderWay&) = delete;
    ScanUnderWay& operator=(const ScanUnderWay&) = delete;
};

}  // namespace vireo_host
