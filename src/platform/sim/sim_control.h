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

/* Calls made of one function by name; null for all calls together. */
VIREO_SIM_API int SimCallCount(const char* call);

/* The call log as a JSON array of objects ({"call": name, ...details}). Writes at most
 * `capacity` bytes including the NUL and returns the length the whole log needs (without NUL). */
VIREO_SIM_API int SimCallLogJson(char* buffer, int capacity);

/* Makes the n-th simulated call from now on (1-based) fail with `error`; 0 turns it off. */
VIREO_SIM_API void SimFailNthCall(int n, unsigned error);

/* Whether the calling thread is inside a simulated platform call, so that test instruments (such
 * as a failing allocator) can leave the platform's own work alone. */
VIREO_SIM_API int SimCallInProgressOnThisThread(void);

#ifdef __cplusplus
}
#endif

#endif
