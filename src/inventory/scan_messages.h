// Console texts of the scan coordinator, as code page 936 bytes.
#pragma once

namespace vireo::scan_messages {

extern const char* const kClassicTimeout;
extern const char* const kInterfaceTimeout;
extern const char* const kScanException;  // followed by the exception's message

}  // namespace vireo::scan_messages
