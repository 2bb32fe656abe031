# Header-only packages for the Windows cross build.
#
# Debian installs nlohmann/json for the build machine only, under /usr/include beside glibc's
# headers, which must never reach the cross compiler. The Windows build gets a package of its
# own in the build tree that holds just the json headers.
find_path(VIREO_HOST_NLOHMANN_INCLUDE nlohmann/json.hpp
  PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_file(VIREO_HOST_NLOHMANN_VERSION_FILE nlohmann_jsonConfigVersion.cmake
  PATHS /usr/share/cmake/nlohmann_json /usr/lib/cmake/nlohmann_json
        /usr/local/share/cmake/nlohmann_json /usr/local/lib/cmake/nlohmann_json
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(_vireo_json_package ${CMAKE_BINARY_DIR}/host-packages/nlohmann_json)
file(COPY ${VIREO_HOST_NLOHMANN_INCLUDE}/nlohmann DESTINATION ${_vireo_json_package}/include)
file(COPY ${VIREO_HOST_NLOHMANN_VERSION_FILE} DESTINATION ${_vireo_json_package})
file(WRITE ${_vireo_json_package}/nlohmann_jsonConfig.cmake [=[
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/include")
endif()
]=])
set(nlohmann_json_DIR ${_vireo_json_package} CACHE PATH "nlohmann/json for the cross build" FORCE)
