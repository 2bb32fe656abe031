// The one header through which subsystem code reaches the operating system.
//
// Subsystem code calls the Windows API by its own names (BluetoothFindFirstRadio,
// SetupDiGetClassDevsW, DeviceIoControl, ...). On Windows those are the system's; elsewhere they
// are declared in simulated_win32.h and implemented by the simulator or the BlueZ backend, so the
// subsystems read the same on all and never test which platform they are on. What each call
// promises is written in platform_contract.h.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: the Bluetooth and setup headers rely on its types.
#include <bluetoothapis.h>
#include <setupapi.h>
#else
#include "platform/simulated_win32.h"
#endif

#include <cstddef>

static_assert(sizeof(BLUETOOTH_FIND_RADIO_PARAMS) == 4);
static_assert(sizeof(BLUETOOTH_DEVICE_SEARCH_PARAMS) == 40);
static_assert(sizeof(BLUETOOTH_DEVICE_INFO) == 560);
static_assert(sizeof(BLUETOOTH_RADIO_INFO) == 520);
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32);
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8);
static_assert(sizeof(SP_DEVINFO_DATA) == 32);
static_assert(sizeof(WCHAR) == 2);
static_assert(offsetof(BLUETOOTH_DEVICE_INFO, Address) == 8);
static_assert(offsetof(BLUETOOTH_DEVICE_INFO, szName) == 64);
static_assert(offsetof(BLUETOOTH_DEVICE_SEARCH_PARAMS, hRadio) == 32);
static_assert(offsetof(BLUETOOTH_RADIO_INFO, szName) == 16);
