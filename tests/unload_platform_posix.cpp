/*
 * Gives the unload tests their view of the process on Linux: thread and descriptor counts come
 * from directories under /proc/self, and the loader itself tells whether a library is present.
 * FreshLibrary copies the library into a folder of its own, which lives as long as the object.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

#include "unload_platform.h"

namespace vireo::test {

int ThreadsInThisProcess() {
    std::error_code error;
    int count = 0;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end;
         !error && task != end; task.increment(error)) {
        ++count;
    }
    // A failed open or step also ends the loop, so a partial count must not pass as a result.
    return error ? -1 : count;
}

std::map<std::string, int> HandlesInThisProcess() {
    std::error_code error;
    int count = 0;
    // Reading the directory takes a descriptor too, and it is among those counted.
    for (std::filesystem::directory_iterator descriptor("/proc/self/fd", error), end;
         !error && descriptor != end; descriptor.increment(error)) {
        ++count;
    }
    return {{"descriptor", error ? -1 : count}};
}

bool LibraryIsLoaded(const std::string& path) {
    // RTLD_NOLOAD finds a library that is already loaded and never loads one.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);  // gives back the reference that the look-up took
    return true;
}

FreshLibrary::FreshLibrary() {
    const char* original = std::getenv("VIREO_LIBRARY");
    if (original == nullptr || *original == '\0') {
        error_ = "VIREO_LIBRARY does not name the library under test";
        return;
    }
    // A file of its own, not a link: the loader knows an object again by its file.
    static std::atomic<int> serial{0};
    std::error_code error;
    // The process id keeps programs apart and the serial keeps objects apart, as in
    // vireo-unload-812-1 and vireo-unload-812-2.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path(error) /
        ("vireo-unload-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    const std::filesystem::path copy = folder / std::filesystem::path(original).filename();
    if (!error) {
        std::filesystem::create_directories(folder, error);
    }
    if (!error) {
        std::filesystem::copy_file(original, copy, error);
    }
    if (error) {
        // The message is built before the clean-up, which overwrites `error` with its own outcome.
        error_ = "no copy of " + std::string(original) + " in " + folder.string() + ": " +
                 error.message();
        std::filesystem::remove_all(folder, error);
        return;
    }
    // Set only once the copy exists: after a failure both stay empty, and the destructor removes
    // nothing.
    folder_ = folder.string();
    path_ = copy.string();
}

// The mapped copy stays in the process; only its file goes.
FreshLibrary::~FreshLibrary() {
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
}

}  // namespace vireo::test
