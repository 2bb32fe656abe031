cmake_minimum_required(VERSION 3.25)
# The host program's answers to bad options, missing files and libraries it cannot load: each
# says what is wrong in words a user can act on, with the exit code the usage text gives.
# -DPROGRAM=vireo -DEMULATOR=wine-run or empty -DWORK_DIR=scratch folder -DDEMO=demo.json
# -DVERSION=project version -DBACKEND=the library's backend [-DLIBRARY=the library -DDEPENDENCY=a library it needs beside the program]
include(${CMAKE_CURRENT_LIST_DIR}/host_case.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/a-directory.json)
file(WRITE ${WORK_DIR}/invalid.json "{\"radios\": 3}")
set(_missing ${WORK_DIR}/missing.json)
set(_no_library "name the library to load with --library PATH or the VIREO_LIBRARY environment variable")

host_case(NAME options_after_the_command ARGS count --scenario ${DEMO} OUT "^6\n$")
host_case(NAME double_dash_ends_options ARGS --scenario ${DEMO} connect -- --scenario
          OUT "尝试连接到设备: --scenario\ntrue\n$")
host_case(NAME info_without_an_index EXIT 2 ARGS --scenario ${DEMO} info
          ERR "info needs a device index")
host_case(NAME index_outside_32_bits EXIT 2 ARGS --scenario ${DEMO} info 4294967296
          ERR "4294967296 is outside the 32-bit range")
host_case(NAME index_that_is_no_number EXIT 2 ARGS --scenario ${DEMO} info two
          ERR "needs a whole number, got \"two\"")
host_case(NAME empty_library_path EXIT 2 ARGS --library= count
          ERR "--library needs a value, got an empty one")
host_case(NAME scenario_that_is_a_directory EXIT 5 ARGS --scenario ${WORK_DIR}/a-directory.json count
          ERR "scenario file [^\n]*a-directory.json: is a directory")
host_case(NAME missing_scenario EXIT 5 ARGS --scenario ${_missing} count
          ERR "scenario file [^\n]*missing.json: cannot be read: [^\n]+")
host_case(NAME missing_scenario_from_the_environment EXIT 5 ENV VIREO_SCENARIO=${_missing}
          ARGS count ERR "vireo: scenario file [^\n]*missing.json: cannot be read: [^\n]+")
host_case(NAME invalid_scenario EXIT 5 ARGS --scenario ${WORK_DIR}/invalid.json count
          ERR "vireo: scenario file [^\n]*invalid.json: [^\n]+")
host_case(NAME invalid_scenario_from_the_environment EXIT 5
          ENV VIREO_SCENARIO=${WORK_DIR}/invalid.json ARGS count
          ERR "vireo: scenario file [^\n]*invalid.json: [^\n]+")
host_case(NAME missing_library EXIT 3 ARGS --library ${WORK_DIR}/no-such-library count
          ERR "cannot load the library [^\n]*no-such-library: [^\n]+\nvireo: ${_no_library}")
host_case(NAME versions ARGS --version
          OUT "^vireo ${VERSION}\nlibrary [^\n]*${VERSION}[^\n]*, backend ${BACKEND}[^\n]* \\([^\n]+\\)\n$")
host_case(NAME version_after_a_command ARGS count --version OUT "^vireo ${VERSION}\nlibrary ")
host_case(NAME unknown_messages_mode EXIT 2 ARGS --messages latin1 count
          ERR "--messages takes utf8, raw or en")
# The library's progress lines are code page 936; relayed, they arrive as UTF-8.
host_case(NAME messages_as_utf8 ARGS --messages utf8 --scenario ${DEMO} count
          OUT "^6\n$" ERR "找到蓝牙适配器 #1\n")
host_case(NAME messages_as_written ARGS --messages raw --scenario ${DEMO} count OUT "^6\n$"
          NOT_ERR "找到")
if(NOT EMULATOR)
  # A UTF-8 terminal reads them without asking (host_case runs with LANG=C.UTF-8). On Windows the
  # console's code page decides, and a pipe has none.
  host_case(NAME messages_as_utf8_by_default ARGS --scenario ${DEMO} count
            OUT "^6\n$" ERR "找到蓝牙适配器 #1\n")
endif()
# In English, each from the table of docs/messages.md, numbers in their places.
host_case(NAME messages_in_english ARGS --messages en --scenario ${DEMO} count OUT "^6\n$"
          ERR "Found Bluetooth adapter #1\n(.*\n)*Cannot search the paired devices, error code 259\n(.*\n)*Found 2 Bluetooth adapters in all\n"
          NOT_ERR "[^\n -~]")
if(NOT EMULATOR)
  # Where the locale is not UTF-8 the bytes pass as the library writes them.
  host_case(NAME messages_as_written_on_a_c_locale ENV LC_ALL=C ARGS --scenario ${DEMO} count
            OUT "^6\n$" NOT_ERR "找到")
endif()
if(NOT EMULATOR AND EXISTS /proc/self/mem)
  # A file that opens but cannot be read (reading the start of a process's memory fails).
  host_case(NAME unreadable_scenario EXIT 5 ARGS --scenario /proc/self/mem count
            ERR "scenario file /proc/self/mem: cannot be read: [^\n]+")
endif()
if(DEPENDENCY)
  # The program and the library without the library's dependency: the system's message alone
  # ("module not found") would not say which file is missing.
  get_filename_component(_program_name ${PROGRAM} NAME)
  get_filename_component(_library_name ${LIBRARY} NAME)
  file(MAKE_DIRECTORY ${WORK_DIR}/incomplete)
  file(COPY_FILE ${PROGRAM} ${WORK_DIR}/incomplete/${_program_name})
  file(COPY_FILE ${LIBRARY} ${WORK_DIR}/incomplete/${_library_name})
  host_case(NAME missing_dependency EXIT 3 PROGRAM ${WORK_DIR}/incomplete/${_program_name}
            ARGS count ERR "cannot load the library [^\n]*: [^\n]*needs ${DEPENDENCY}[^\n]*\nvireo: ${_no_library}")
endif()
host_cases_done()
