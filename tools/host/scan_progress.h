// What a scan is doing, read from the library's own progress lines, and the status line that
// says it: which radio is being searched, and the time so far against the time the radios found
// so far take (each radio's inquiry lasts 5.12 s).
#pragma once

#include <string>
#include <string_view>

namespace vireo_host {

struct ScanProgress {
    int radiosSeen = 0;        // "找到蓝牙适配器 #N" lines
    bool classicDone = false;  // the radio count line, or the line that there is no radio
    int interfaceClasses = 0;  // interface classes read (a count, "none" or a failure)
    bool classicTimedOut = false;
    bool interfaceTimedOut = false;
    bool anyLine = false;  // a progress line of the library has been seen
};

// The inquiry of one radio: 4 units of 1.28 s.
inline constexpr double kInquirySeconds = 5.12;

// Takes one line (UTF-8, without its line end) into `progress`; false when it is no progress
// line of a scan.
bool ObserveScanLine(ScanProgress& progress, std::string_view line);

// Both discoveries have reported their end.
bool ScanLinesComplete(const ScanProgress& progress);

// The status line, plain ASCII, at most `width` characters.
std::string ScanStatusText(const ScanProgress& progress, double elapsedSeconds, std::size_t width);

}  // namespace vireo_host
