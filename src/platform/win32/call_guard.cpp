#include "platform/win32/call_guard.h"

namespace vireo::win32 {
namespace {
thread_local int callDepth = 0;
}  // namespace

CallDepthGuard::CallDepthGuard() noexcept {
    ++callDepth;
}

CallDepthGuard::~CallDepthGuard() {
    --callDepth;
}

int CallDepthOnThisThread() noexcept {
    return callDepth;
}

}  // namespace vireo::win32
