cmake_minimum_required(VERSION 3.25)
# Checks what the product library shows the world: exactly the nine exports and vireo's own
# extension GetScanReportJSON, undecorated, and (for the DLL) imports from system DLLs only.
# -DLIBRARY=path -DKIND=elf|pe -DTOOL=nm-or-objdump
set(_expected
  BLE_CheckDeviceService BLE_ClearDeviceCache BLE_GetDeviceBatteryLevel BLE_GetDeviceManufacturer
  ConnectDevice GetDeviceCount GetDeviceInfo GetDevicesJSON GetScanReportJSON
  SearchBluetoothDevices)

# The output of TOOL with the given options on LIBRARY; the check stops when the tool fails.
function(_vireo_dump out)
  execute_process(COMMAND ${TOOL} ${ARGN} ${LIBRARY} OUTPUT_VARIABLE _text RESULT_VARIABLE _exit)
  if(NOT _exit EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${LIBRARY}")
  endif()
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

# What follows `prefix` (a regular expression) wherever it stands in `text`, to each line's end.
function(_vireo_names_after out prefix text)
  string(REGEX MATCHALL "${prefix}[^\n]+" _lines "${text}")
  set(_names)
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^${prefix}" "" _name "${_line}")
    list(APPEND _names ${_name})
  endforeach()
  set(${out} "${_names}" PARENT_SCOPE)
endfunction()

if(KIND STREQUAL "elf")
  _vireo_dump(_symbols -D --defined-only)
  _vireo_names_after(_exports "[0-9a-f]+ [A-Za-z] " "${_symbols}")
  set(_imports)
else()
  _vireo_dump(_dump -p)
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)*)" _table "${_dump}")
  _vireo_names_after(_exports "\\[[ 0-9]+\\] " "${CMAKE_MATCH_1}")
  _vireo_names_after(_imports "DLL Name: " "${_dump}")
  string(TOLOWER "${_imports}" _imports)
endif()

list(SORT _exports)
list(SORT _expected)
if(NOT _exports STREQUAL _expected)
  message(FATAL_ERROR "exports of ${LIBRARY}:\n  ${_exports}\nexpected exactly:\n  ${_expected}")
endif()

set(_system_dlls kernel32.dll bthprops.cpl setupapi.dll msvcrt.dll advapi32.dll user32.dll)
foreach(_import IN LISTS _imports)
  if(NOT _import IN_LIST _system_dlls AND NOT _import MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${LIBRARY} imports ${_import}, which is not a system DLL (imports: ${_imports})")
  endif()
endforeach()
message(STATUS "${LIBRARY}: exports ${_exports}; imports ${_imports}")
