#pragma once

#include "platform/platform.h"

// The library's entry function, called by the system loader (through the C runtime's start-up
// code) on process and thread attach and detach.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
