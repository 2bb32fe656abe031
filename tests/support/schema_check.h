// Every JSON document that a test makes is checked against docs/devices.schema.json. A test hands
// each document it receives to KeepForSchemaCheck, which writes it into the directory that the
// environment variable VIREO_DOCUMENT_DIR names; after the last test, one CTest test validates
// every document there (tests/README.md says how a test program joins in).
#pragma once

#include <string_view>

namespace vireo::test {

// Writes `document` into $VIREO_DOCUMENT_DIR, once per distinct text. Does nothing when the
// variable is unset (a program run by hand). Reports a failure to GoogleTest when the document
// cannot be written, so that a check over an empty directory cannot pass unnoticed.
void KeepForSchemaCheck(std::string_view document);

}  // namespace vireo::test
