// The BlueZ backend's calls fail, and keep exceptions in, as every backend's do
// (platform/win32/call_guard.h).
#pragma once

#include "platform/win32/call_guard.h"

namespace vireo::bluez {

using win32::Fail;
using win32::Guarded;

}  // namespace vireo::bluez
