# Writes the manual page vireo(1) from the program's own --help text, so that the two never
# disagree: the usage lines become the synopsis, a line such as "commands:" a section, and
# everything else is kept as written, line for line.
# -DPROGRAM=vireo -DVERSION=x.y.z -DOUTPUT=vireo.1
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE _help RESULT_VARIABLE _exit)
if(NOT _exit EQUAL 0 OR _help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${_exit})")
endif()

# roff takes a backslash as an escape and a line starting with . or ' as a request.
string(REPLACE "\\" "\\e" _help "${_help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" _help "${_help}")
string(REPLACE "-" "\\-" _help "${_help}")
string(REPLACE ";" "\\;" _help "${_help}")
string(REPLACE "\n" ";" _lines "${_help}")

set(_page ".TH VIREO 1 \"\" \"vireo ${VERSION}\" \"User Commands\"\n")
string(APPEND _page ".SH NAME\nvireo \\- list the Bluetooth devices this computer can see, "
                    "through the vireo library\n.SH SYNOPSIS\n.nf\n")
set(_in_synopsis ON)
foreach(_line IN LISTS _lines)
  string(REPLACE "\\;" ";" _line "${_line}")
  if(_in_synopsis)
    if(_line STREQUAL "")
      set(_in_synopsis OFF)
      string(APPEND _page ".fi\n.SH DESCRIPTION\n.nf\n")
    else()
      string(REGEX REPLACE "^usage: " "" _line "${_line}")
      string(REGEX REPLACE "^       " "" _line "${_line}")
      string(APPEND _page "${_line}\n")
    endif()
  elseif(_line MATCHES "^([a-z][a-z ]*):$")
    string(TOUPPER "${CMAKE_MATCH_1}" _section)
    string(APPEND _page ".fi\n.SH ${_section}\n.nf\n")
  else()
    string(APPEND _page "${_line}\n")
  endif()
endforeach()
string(APPEND _page ".fi\n.SH SEE ALSO\nREADME.md and docs/ of the vireo sources: docs/using-vireo.md "
                    "(the library), docs/messages.md (every line the library writes)\n")
file(WRITE ${OUTPUT} "${_page}")
