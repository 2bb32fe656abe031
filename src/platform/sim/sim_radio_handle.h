// Radio handles are kernel handles on the real platform: the host closes them with CloseHandle
// and sends them DeviceIoControl requests. These functions make and check them per platform.
#pragma once

#include "platform/platform.h"
#include "platform/sim/sim_state.h"

namespace vireo::sim {

// A new radio handle for radio `radio`, recorded as open. Caller holds the mutex.
void* NewRadioHandle(State& state, std::size_t radio);

// The record of an open radio handle. Caller holds the mutex.
HandleRecord* FindRadioHandle(State& state, void* handle);

// How many radio handles are still open. Caller holds the mutex.
int OpenRadioHandleCount(State& state);

// Forgets every radio handle, releasing what the simulator holds for them. Caller holds the mutex.
void ForgetRadioHandles(State& state);

// The driver's answer to a DeviceIoControl request on a radio handle: logged, faults applied, the
// answer taken from the scenario's signal entries for the device and radio.
BOOL AnswerSignalRequest(HANDLE device, DWORD controlCode, LPVOID inBuffer, DWORD inBufferSize,
                         LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                         LPOVERLAPPED overlapped);

// Makes the programs' own CloseHandle and DeviceIoControl calls on radio handles reach the
// simulator, where the platform would not route them by itself. Called before a radio search
// starts, without the mutex (it may wait for the platform's module loader).
void RouteKernelCallsToSimulator();

}  // namespace vireo::sim
