# What `cmake --install` lays out: bin/ (the DLL), lib/ (import library or shared object),
# include/vireo.h, and a CMake package so that find_package(vireo) gives vireo::vireo.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(vireo PROPERTIES PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/include/vireo.h)
target_include_directories(vireo PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS vireo EXPORT vireoTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(VIREO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vireo)
install(EXPORT vireoTargets NAMESPACE vireo:: DESTINATION ${VIREO_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vireoConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/vireoConfig.cmake INSTALL_DESTINATION ${VIREO_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/vireoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/vireoConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/vireoConfigVersion.cmake
        DESTINATION ${VIREO_PACKAGE_DIR})

if(WIN32)
  # MSVC users make their own import library from the module definition:
  #   lib /def:vireo.def /machine:x64 /out:vireo.lib
  install(FILES ${PROJECT_SOURCE_DIR}/src/vireo.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
