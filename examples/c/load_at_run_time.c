/* Loads vireo as a plug-in, by name, when the program runs: no import library and no vireo.h at
 * build time, and the program still starts on a machine without vireo. */
#include <stdint.h>
#include <stdio.h>
#ifdef _WIN32
#include <windows.h>
typedef int32_t(__cdecl* GetDeviceCountFunction)(void);
#else
#include <dlfcn.h>
typedef int32_t (*GetDeviceCountFunction)(void);
#endif

int main(void) {
#ifdef _WIN32
    HMODULE vireo = LoadLibraryW(L"vireo.dll"); /* the program's folder, then the DLL path */
    GetDeviceCountFunction getDeviceCount =
        vireo ? (GetDeviceCountFunction)(void (*)(void))GetProcAddress(vireo, "GetDeviceCount")
              : NULL;
#else
    void* vireo = dlopen("libvireo.so.0", RTLD_NOW); /* the loader's search path */
    GetDeviceCountFunction getDeviceCount = NULL;
    if (vireo) {
        *(void**)&getDeviceCount = dlsym(vireo, "GetDeviceCount");
    }
#endif
    if (getDeviceCount == NULL) {
        fputs("vireo is not installed\n", stderr);
        return 1;
    }
    printf("%d devices\n", (int)getDeviceCount());
#ifdef _WIN32
    FreeLibrary(vireo); /* safe even right after a scan */
#else
    dlclose(vireo);
#endif
    return 0;
}
