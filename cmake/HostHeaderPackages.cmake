# Header-only packages for the Windows cross build.
#
# nlohmann/json is found as the build machine has it installed; its headers usually lie beside
# the build machine's C library headers (Debian: /usr/include), which must never reach the cross
# compiler. The Windows build gets a package of its own in the build tree that holds just the
# json headers; nlohmann_json_DIR names it for every later find_package.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/host-packages ${CMAKE_BINARY_DIR}/host-packages-lookup)
