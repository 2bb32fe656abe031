# Runs a program and compares its standard output, line by line, with an expected file.
# -DPROGRAM=path -DARGS="arg|arg|..." -DEXPECTED=file [-DEXPECTED_EXIT=n] [-DEMULATOR=wine-run]
# [-DPATTERN=1]: the expected file is a regular expression that the whole output must match, for
# answers that hold simulated random values.
# [-DDOCUMENT=1]: the output is one JSON document of the library, kept in $ENV{VIREO_DOCUMENT_DIR}
# for the schema check.
# Line ends are compared without their CR, since Windows programs end lines with CR LF.
if(NOT DEFINED EXPECTED_EXIT)
  set(EXPECTED_EXIT 0)
endif()
string(REPLACE "|" ";" _arguments "${ARGS}")
set(_command ${PROGRAM} ${_arguments})
if(EMULATOR)
  list(PREPEND _command ${EMULATOR})
endif()
execute_process(COMMAND ${_command}
  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _exit)
if(NOT "${_exit}" STREQUAL "${EXPECTED_EXIT}")
  message(FATAL_ERROR "exit code ${_exit}, expected ${EXPECTED_EXIT}\nstdout:\n${_out}\nstderr:\n${_err}")
endif()
string(REPLACE "\r\n" "\n" _out "${_out}")
if(DOCUMENT AND DEFINED ENV{VIREO_DOCUMENT_DIR})
  string(REGEX REPLACE "\n$" "" _document "${_out}")
  string(SHA1 _name "${_document}")
  file(WRITE "$ENV{VIREO_DOCUMENT_DIR}/host-${_name}.json" "${_document}")
endif()
file(READ ${EXPECTED} _expected)
if(PATTERN)
  string(REGEX REPLACE "\n$" "" _expected "${_expected}")
  if(NOT _out MATCHES "^${_expected}\n$")
    message(FATAL_ERROR "standard output does not match the pattern in ${EXPECTED}\n--- got:\n${_out}\n--- pattern:\n${_expected}\n--- stderr:\n${_err}")
  endif()
elseif(NOT _out STREQUAL _expected)
  message(FATAL_ERROR "standard output differs from ${EXPECTED}\n--- got:\n${_out}\n--- expected:\n${_expected}\n--- stderr:\n${_err}")
endif()
