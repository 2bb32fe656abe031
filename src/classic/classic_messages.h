// Console texts of the classic discovery, as code page 936 bytes.
#pragma once

namespace vireo::classic_messages {

extern const char* const kNoRadio;              // no radio, or the radio search failed
extern const char* const kRadioFound;           // followed by the radio's number
extern const char* const kKnownSearchFailed;    // followed by the error code
extern const char* const kInquirySearchFailed;  // followed by the error code
extern const char* const kRadioCountBefore;     // then the number of radios
extern const char* const kRadioCountAfter;

}  // namespace vireo::classic_messages
