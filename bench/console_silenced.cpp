/*
 * Points standard output and standard error at /dev/null for the object's lifetime, then restores
 * them from the duplicates saved at construction.
 */
#include "console_silenced.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vireo::bench {

ConsoleSilenced::ConsoleSilenced() {
    std::fflush(nullptr);
    savedOutput_ = dup(STDOUT_FILENO);
    savedError_ = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    close(nowhere);
}

ConsoleSilenced::~ConsoleSilenced() {
    // Flushed before the restore, or lines still buffered would reach the real output.
    std::fflush(nullptr);
    dup2(savedOutput_, STDOUT_FILENO);
    dup2(savedError_, STDERR_FILENO);
    close(savedOutput_);
    close(savedError_);
}

}  // namespace vireo::bench
