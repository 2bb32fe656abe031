// Console texts of the device-interface discovery, as code page 936 bytes.
#pragma once

namespace vireo::interface_messages {

extern const char* const kClassOpenFailed;       // followed by the error code
extern const char* const kInterfaceCountBefore;  // then the number of interfaces
extern const char* const kInterfaceCountAfter;
extern const char* const kNoInterface;

}  // namespace vireo::interface_messages
