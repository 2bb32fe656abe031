/* Control interface of the simulated platform, for tests, the demo and host programs.
 *
 * A scenario (JSON) says which radios, devices and device interfaces the simulated platform
 * reports, which calls fail with which error code, and how long calls take. The simulator counts
 * every call and every handle it hands out, so a test can prove that each one was closed.
 * Returns: 1 for success, 0 for failure, unless stated otherwise. */
#ifndef VIREO_SIM_CONTROL_H
#define VIREO_SIM_CONTROL_H

#if defined(_WIN32)
#if defined(VIREO_SIM_BUILDING)
#define VIREO_SIM_API __declspec(dllexport)
#else
#define VIREO_SIM_API __declspec(dllimport)
#endif
#else
#define VIREO_SIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Replaces the scenario and forgets all handles, counters and the call log. On a fault, keeps
 * the previous scenario and writes a NUL-terminated description naming the fault into `error`
 * (when not null). */
VIREO_SIM_API int SimLoadScenarioJson(const char* json, char* error, int errorCapacity);

/* As SimLoadScenarioJson, for the scenario in a file; the description names the file. */
VIREO_SIM_API int SimLoadScenarioFile(const char* path, char* error, int errorCapacity);

/* Back to the empty scenario (no radio, no interface), with counters and log cleared. */
VIREO_SIM_API void SimReset(void);

/* Open handles of a kind: "radioFind", "radio", "deviceFind", "deviceInfoSet", "heapBlock";
 * null for all kinds together. */
VIREO_SIM_API int SimOpenHandleCount(const char* kind);

/* Closes of handles that were not open (double closes, wrong kind). */
VIREO_SIM_API int SimBadCloseCount(void);

/* Calls made of one function by name; null for all calls together. WideCharToMultiByte is
 * counted only while something watches it (the call log, an armed failure, a fault of the
 * scenario): unwatched, it answers without entering the simulator's state, being called twice
 * for every text of a JSON document. */
VIREO_SIM_API int SimCallCount(const char* call);

/* The call log as a JSON array of objects ({"call": name, ...details}). Writes at most
 * `capacity` bytes including the NUL and returns the length the whole log needs (without NUL). */
VIREO_SIM_API int SimCallLogJson(char* buffer, int capacity);

/* Makes the n-th simulated call from now on (1-based) fail with `error`; n of 0 turns it off.
 * An error of 0 stands for the code that the platform itself reports when that call fails
 * (SimPlatformFailureCode). Any call can be made to fail this way: the Bluetooth functions,
 * DeviceIoControl, CloseHandle, the setup API, HeapAlloc and WideCharToMultiByte. */
VIREO_SIM_API void SimFailNthCall(int n, unsigned error);

/* As SimFailNthCall, counting only the calls of the function named `call`: its n-th call from
 * now on fails. Calls of one function keep their order from run to run even where several
 * threads call the platform, so a test can fail each of them in turn. Returns 0, and arms
 * nothing, when no call of that name can be made to fail (the names of the scenario's faults);
 * n of 0 turns failing off and returns 1. */
VIREO_SIM_API int SimFailNthCallOf(const char* call, int n, unsigned error);

/* The error code that a call of that name reports when the platform makes it fail: for example
 * 259 (ERROR_NO_MORE_ITEMS) for the searches and enumerations, 122 (ERROR_INSUFFICIENT_BUFFER)
 * for WideCharToMultiByte, 8 (ERROR_NOT_ENOUGH_MEMORY) for HeapAlloc. */
VIREO_SIM_API unsigned SimPlatformFailureCode(const char* call);

/* 0: calls are still counted and faults still injected, but no longer written to the call log,
 * which would otherwise grow without end in long runs (benchmarks, fuzzers, stress); 1: logged
 * again (the default). Kept across SimReset and scenario loads. */
VIREO_SIM_API void SimSetCallLog(int enabled);

/* Whether the calling thread is inside a simulated platform call, so that test instruments (such
 * as a failing allocator) can leave the platform's own work alone. */
VIREO_SIM_API int SimCallInProgressOnThisThread(void);

/* 1 when the setup API is the simulator's own: its calls are logged, faults apply to them, and
 * every interface setting of a scenario is honoured. 0 when it is the platform's, which reads
 * the scenario's interfaces from the registry and knows nothing of open failures, reported
 * sizes or allocation failures. */
VIREO_SIM_API int SimSetupApiIsSimulated(void);

/* 1: from now on every answer to the radio driver's signal request waits, after its scenario
 * delay, until this is called with 0, so that a test knows a probe worker is still at the driver
 * for as long as it needs, whatever the machine's speed. 0 lets every held answer go. */
VIREO_SIM_API void SimHoldSignalAnswers(int hold);

/* Signal requests that are waiting at that hold now. */
VIREO_SIM_API int SimHeldSignalAnswerCount(void);

#ifdef __cplusplus
}
#endif

#endif
