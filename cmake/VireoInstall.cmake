# What `cmake --install` lays out.
#
# The default install is the product, component `vireo`: the library (bin/vireo.dll with its
# import library and module definition, or lib/libvireo.so.0 with its links), include/vireo.h,
# the CMake package (find_package(vireo) gives vireo::vireo), lib/pkgconfig/vireo.pc and the host
# program `vireo`. The installed Windows DLL and program carry no debug sections.
#
# Two components are installed only when asked for by name (`--component NAME`):
#   simulator   the simulated Bluetooth stack (bthprops.cpl on Windows, which a program under Wine
#               loads in place of Wine's own; libvireosim.so elsewhere) and the demo scenario
#               beside the host program, for testing one's own programs over scenarios; also what
#               the library of a build over the simulator (native, demo) needs beside it
#   debug       bin/vireo.dll.debug, the DLL's debug information, found by debuggers through the
#               link that the stripped DLL keeps
# The product of a Linux install is the library over BlueZ (the linux preset): no simulator file
# is in it or beside it. A build over the simulator is the test double's build; its library needs
# the simulator component, which it never brings along by itself.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(vireo PROPERTIES PUBLIC_HEADER
  "${PROJECT_SOURCE_DIR}/include/vireo.h;${PROJECT_SOURCE_DIR}/include/vireo_utf8.h")
target_include_directories(vireo PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
if(NOT WIN32)
  # libvireo.so.0 is what programs record and load; the links let the linker find it as -lvireo.
  set_target_properties(vireo PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                                         INSTALL_RPATH "$ORIGIN")
  set_target_properties(vireo_host PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
endif()

install(TARGETS vireo EXPORT vireoTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vireo
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT vireo NAMELINK_COMPONENT vireo
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT vireo
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT vireo)
install(TARGETS vireo_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vireo)

set(VIREO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vireo)
install(EXPORT vireoTargets NAMESPACE vireo:: DESTINATION ${VIREO_PACKAGE_DIR} COMPONENT vireo)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vireoConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vireoConfig.cmake INSTALL_DESTINATION ${VIREO_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vireoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vireoConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/vireoConfigVersion.cmake
        DESTINATION ${VIREO_PACKAGE_DIR} COMPONENT vireo)

# The pkg-config file finds the prefix from its own place, so an installed tree can be moved.
string(REGEX REPLACE "[^/]+" ".." VIREO_PKGCONFIG_TO_PREFIX "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vireo.pc.in ${CMAKE_CURRENT_BINARY_DIR}/vireo.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vireo.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT vireo)

if(WIN32)
  # MSVC users make their own import library from the module definition:
  #   lib /def:vireo.def /machine:x64 /out:vireo.lib
  install(FILES ${PROJECT_SOURCE_DIR}/src/vireo.def DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT vireo)

  # The build tree keeps the debug sections (the tests' backtraces need them); the installed DLL
  # and program leave them out (the DLL shrinks to well under half), and the DLL links to its
  # debug information: the `debug` component, made from the same build, so the link matches.
  set(_vireo_debug_file ${CMAKE_CURRENT_BINARY_DIR}/vireo.dll.debug)
  install(CODE "
    set(_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"$<TARGET_FILE:vireo>\"
                            \"${_vireo_debug_file}\" RESULT_VARIABLE _vireo_keep_result)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all
                            \"--add-gnu-debuglink=${_vireo_debug_file}\" \"\${_bin}/vireo.dll\"
                    RESULT_VARIABLE _vireo_result)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all \"\${_bin}/$<TARGET_FILE_NAME:vireo_host>\"
                    RESULT_VARIABLE _vireo_host_result)
    if(NOT _vireo_keep_result EQUAL 0 OR NOT _vireo_result EQUAL 0 OR NOT _vireo_host_result EQUAL 0)
      message(FATAL_ERROR \"stripping the installed DLL and program failed\")
    endif()" COMPONENT vireo)
  install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"$<TARGET_FILE:vireo>\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vireo.dll.debug\"
        RESULT_VARIABLE _vireo_result)
    if(NOT _vireo_result EQUAL 0)
      message(FATAL_ERROR \"extracting the DLL's debug information failed\")
    endif()" COMPONENT debug EXCLUDE_FROM_ALL)
endif()

# The simulator: always its own component. VIREO_LIBRARY_ON_SIMULATOR tells the tests whether this
# build's library runs on it (natively) or on the system's Bluetooth.
set(VIREO_LIBRARY_ON_SIMULATOR OFF)
if(TARGET vireosim)
  get_target_property(_vireo_platform_links vireo_platform_backend INTERFACE_LINK_LIBRARIES)
  if(NOT WIN32 AND "vireosim" IN_LIST _vireo_platform_links)
    set(VIREO_LIBRARY_ON_SIMULATOR ON)
  endif()
  set(_vireo_simulator_component COMPONENT simulator EXCLUDE_FROM_ALL)
  install(TARGETS vireosim
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} ${_vireo_simulator_component}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ${_vireo_simulator_component}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} ${_vireo_simulator_component})
  # The host program plays the demo scenario that lies beside it when none is named.
  install(FILES ${PROJECT_SOURCE_DIR}/scenarios/demo.json DESTINATION ${CMAKE_INSTALL_BINDIR}
          ${_vireo_simulator_component})
endif()
