/*
 * Follows a scan by matching the library's Chinese progress lines, and words its state as a status
 * line. ObserveScanLine adds each line to a ScanProgress, which ScanLinesComplete and
 * ScanStatusText only read. Nothing here locks, so callers that share a ScanProgress between
 * threads must guard it themselves.
 */
#include "scan_progress.h"

#include <cstdio>

namespace vireo_host {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first: with a shorter text the subtraction would wrap and substr would
    // throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool ObserveScanLine(ScanProgress& progress, std::string_view line) {
    // The texts of docs/messages.md, as the relay has turned them into UTF-8.
    if (StartsWith(line, "找到蓝牙适配器 #")) {
        ++progress.radiosSeen;
    } else if ((StartsWith(line, "共找到 ") && EndsWith(line, " 个蓝牙适配器")) ||
               StartsWith(line, "无法找到蓝牙适配器")) {
        progress.classicDone = true;
    } else if ((StartsWith(line, "找到 ") && EndsWith(line, " 个蓝牙接口")) ||
               line == "未找到蓝牙接口" || StartsWith(line, "SetupDiGetClassDevs失败")) {
        // A failure counts as a class read, so it cannot hold up completion.
        ++progress.interfaceClasses;
    } else if (line == "经典蓝牙搜索超时") {
        progress.classicTimedOut = true;
    } else if (line == "BLE搜索超时") {
        progress.interfaceTimedOut = true;
    } else if (!StartsWith(line, "无法查找配对设备") && !StartsWith(line, "无法查找未配对设备") &&
               !StartsWith(line, "搜索过程中发生异常")) {
        return false;
    }
    // Failure lines that change no counter arrive here too, as they still show that the scan has
    // spoken.
    progress.anyLine = true;
    return true;
}

bool ScanLinesComplete(const ScanProgress& progress) {
    // A timeout alone completes nothing; one count line and one "none" line make the 2 classes.
    return progress.classicDone && progress.interfaceClasses >= 2;
}

std::string ScanStatusText(const ScanProgress& progress, double elapsedSeconds, std::size_t width) {
    char text[160];
    if (!progress.classicDone && progress.radiosSeen == 0) {
        std::snprintf(text, sizeof text, "vireo: looking for Bluetooth radios ... %.1f s",
                      elapsedSeconds);
    } else if (!progress.classicDone) {
        // Two radios give 2 * 5.12 = 10.24, shown as about 10.2 s.
        std::snprintf(text, sizeof text,
                      "vireo: searching radio %d (%.2f s inquiry each) ... %.1f s "
                      "of about %.1f s%s",
                      progress.radiosSeen, kInquirySeconds, elapsedSeconds,
                      progress.radiosSeen * kInquirySeconds,
                      progress.classicTimedOut ? ", past the 10 s wait" : "");
    } else {
        std::snprintf(text, sizeof text,
                      "vireo: %d radio%s searched; waiting for the interface search ... %.1f s",
                      progress.radiosSeen, progress.radiosSeen == 1 ? "" : "s", elapsedSeconds);
    }
    std::string status = text;
    if (status.size() > width) {
        // The text is ASCII, so bytes are columns and the cut splits no character.
        status.resize(width);
    }
    return status;
}

}  // namespace vireo_host
