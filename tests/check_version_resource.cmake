# Reads the version resource back out of the DLL and compares it with the project's version.
# -DLIBRARY=vireo.dll -DWINDRES=x86_64-w64-mingw32-windres -DVERSION=x.y.z
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${WINDRES} -i ${LIBRARY} -O rc
  OUTPUT_VARIABLE _resources RESULT_VARIABLE _exit ERROR_VARIABLE _err)
if(NOT _exit EQUAL 0)
  message(FATAL_ERROR "${WINDRES} cannot read the resources of ${LIBRARY}: ${_err}")
endif()
string(REGEX MATCHALL "VERSIONINFO" _blocks "${_resources}")
list(LENGTH _blocks _count)
if(NOT _count EQUAL 1)
  message(FATAL_ERROR "${LIBRARY} has ${_count} version resources, expected one:\n${_resources}")
endif()
string(REPLACE "." ", " _numeric "${VERSION}")
foreach(_expected
    "FILEVERSION ${_numeric}, 0" "PRODUCTVERSION ${_numeric}, 0"
    "VALUE \"FileVersion\", \"${VERSION}\"" "VALUE \"ProductVersion\", \"${VERSION}\""
    "VALUE \"ProductName\", \"vireo\"" "VALUE \"OriginalFilename\", \"vireo.dll\""
    "VALUE \"Backend\", \"Windows\"")
  string(FIND "${_resources}" "${_expected}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "${LIBRARY}'s version resource lacks: ${_expected}\n${_resources}")
  endif()
endforeach()
message(STATUS "${LIBRARY}: version ${VERSION}")
