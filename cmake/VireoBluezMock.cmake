# The mocked bluetoothd of the BlueZ backend's tests and benchmark: python3-dbusmock's bluez5
# template on a private dbus-daemon (tests/bluez/mock_bluez.h).
#
#   vireo_add_bluez_mock(TARGET)   a static library TARGET with the mock's support code and its bus
#                                  configurations in the current build folder; sets
#                                  VIREO_BLUEZ_MOCK_MISSING to what is not installed, if anything
find_program(VIREO_DBUS_DAEMON dbus-daemon)
# Debian's dbusmock is for Debian's interpreter; a python3 earlier on PATH may not see it.
set(VIREO_MOCK_PYTHON /usr/bin/python3 CACHE FILEPATH "The Python that has python3-dbusmock")

function(vireo_add_bluez_mock target)
  execute_process(COMMAND ${VIREO_MOCK_PYTHON} -c "import dbusmock"
                  RESULT_VARIABLE _no_dbusmock OUTPUT_QUIET ERROR_QUIET)
  if(NOT VIREO_DBUS_DAEMON OR _no_dbusmock)
    set(VIREO_BLUEZ_MOCK_MISSING
        "dbus-daemon and ${VIREO_MOCK_PYTHON} with dbusmock (Debian packages dbus, python3-dbusmock)"
        PARENT_SCOPE)
    return()
  endif()
  set(VIREO_BLUEZ_MOCK_MISSING "" PARENT_SCOPE)
  set(source ${PROJECT_SOURCE_DIR}/tests/bluez)
  set(VIREO_BUS_SOCKET_DIR ${CMAKE_CURRENT_BINARY_DIR}/bus-sockets)
  file(MAKE_DIRECTORY ${VIREO_BUS_SOCKET_DIR})
  configure_file(${source}/system-bus.conf.in ${CMAKE_CURRENT_BINARY_DIR}/system-bus.conf @ONLY)
  configure_file(${source}/refusing-bus.conf.in ${CMAKE_CURRENT_BINARY_DIR}/refusing-bus.conf @ONLY)
  add_library(${target} STATIC ${source}/mock_bluez.cpp)
  target_compile_definitions(${target} PUBLIC
    VIREO_TEST_DBUS_DAEMON="${VIREO_DBUS_DAEMON}"
    VIREO_TEST_PYTHON="${VIREO_MOCK_PYTHON}"
    VIREO_TEST_BLUEZ_TEMPLATE="${source}/bluetoothd_rules.py"
    VIREO_TEST_BUS_CONFIG="${CMAKE_CURRENT_BINARY_DIR}/system-bus.conf"
    VIREO_TEST_REFUSING_BUS_CONFIG="${CMAKE_CURRENT_BINARY_DIR}/refusing-bus.conf"
    VIREO_TEST_SOCKET_DIR="${VIREO_BUS_SOCKET_DIR}")
  target_include_directories(${target} PUBLIC ${source})
  target_link_libraries(${target} PUBLIC vireobluez vireo_warnings)
endfunction()
