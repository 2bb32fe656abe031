/*
 * Writes each distinct document to a file named after its hash and length. A set shared by the
 * calls of one process skips texts already kept, and a failed write becomes a test failure, since
 * nothing is returned.
 */
#include "schema_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace vireo::test {

void KeepForSchemaCheck(std::string_view document) {
    const char* directory = std::getenv("VIREO_DOCUMENT_DIR");
    if (directory == nullptr || *directory == '\0') {
        return;
    }
    // Named by their content: a document that many calls or several programs make is kept once.
    const std::size_t hash = std::hash<std::string_view>{}(document);
    static std::mutex mutex;
    static std::set<std::pair<std::size_t, std::size_t>> kept;
    {
        // The lock covers only the set: the one thread whose insert succeeds goes on to write the
        // file.
        std::lock_guard lock(mutex);
        if (!kept.insert({hash, document.size()}).second) {
            return;
        }
    }
    char name[64] = {};
    std::snprintf(name, sizeof name, "/%016llx-%llu.json", static_cast<unsigned long long>(hash),
                  static_cast<unsigned long long>(document.size()));
    const std::string path = std::string(directory) + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot keep a document for the schema check in " << path;
        return;
    }
    const bool written = std::fwrite(document.data(), 1, document.size(), file) == document.size();
    // Closing comes first in the condition so that it happens even after a short write; it also
    // flushes, so its result counts.
    if (std::fclose(file) != 0 || !written) {
        ADD_FAILURE() << "cannot write a document for the schema check to " << path;
    }
}

}  // namespace vireo::test
