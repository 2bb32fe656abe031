# Installs the build into a fresh prefix as a user does (the default component only), checks that
# the tree holds the product and nothing else, builds the C consumer against it twice (with
# pkg-config, and as a CMake project with find_package), adds the simulator component and runs
# both programs over a scenario.
# -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DC_COMPILER= -DPKG_CONFIG= [-DTOOLCHAIN=] [-DEMULATOR=]
# [-DSCENARIO=file] [-DC_FLAGS=flags the library was built with, such as sanitizers]
# [-DREADELF=tool: checks that programs record the library by its versioned name]
# [-DSIMULATOR_IN_PRODUCT=ON: the library runs on the simulator, which then comes with it]
# [-DRUN=OFF: check the tree and build the programs only]
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(_prefix ${WORK_DIR}/prefix)

function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _exit OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _exit EQUAL 0)
    message(FATAL_ERROR "step failed (${_exit}): ${ARGN}\n${_out}\n${_err}")
  endif()
  set(step_output "${_out}" PARENT_SCOPE)
endfunction()

# ---- the default install: the product, and nothing of the simulator (except where the library
# runs on it) ----
run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_prefix})
file(GLOB_RECURSE _installed LIST_DIRECTORIES false RELATIVE ${_prefix} ${_prefix}/*)
list(SORT _installed)
set(_product include/vireo.h lib/cmake/vireo/vireoConfig.cmake
             lib/cmake/vireo/vireoConfigVersion.cmake lib/cmake/vireo/vireoTargets.cmake
             lib/pkgconfig/vireo.pc)
if(TOOLCHAIN)
  list(APPEND _product bin/vireo.dll bin/vireo.exe lib/vireo.lib lib/vireo.def)
else()
  list(APPEND _product bin/vireo lib/libvireo.so lib/libvireo.so.0 lib/libvireo.so.0.1.0)
endif()
if(SIMULATOR_IN_PRODUCT)
  list(APPEND _product lib/libvireosim.so bin/demo.json)
endif()
foreach(_file IN LISTS _product)
  if(NOT _file IN_LIST _installed)
    message(FATAL_ERROR "the default install lacks ${_file}; it holds:\n  ${_installed}")
  endif()
endforeach()
foreach(_file IN LISTS _installed)
  if(NOT _file IN_LIST _product AND NOT _file MATCHES "^lib/cmake/vireo/vireoTargets-[a-z]+\\.cmake$")
    message(FATAL_ERROR "the default install holds ${_file}, which is not part of the product")
  endif()
endforeach()
if(NOT TOOLCHAIN AND NOT IS_SYMLINK ${_prefix}/lib/libvireo.so.0)
  message(FATAL_ERROR "lib/libvireo.so.0 should be a link to the versioned file")
endif()

# ---- built with pkg-config's flags, as a Makefile would ----
set(ENV{PKG_CONFIG_LIBDIR} ${_prefix}/lib/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
run_step(${PKG_CONFIG} --cflags --libs vireo)
string(STRIP "${step_output}" _pkg_flags)
separate_arguments(_pkg_flags UNIX_COMMAND "${_pkg_flags}")
separate_arguments(_c_flags UNIX_COMMAND "${C_FLAGS}")
file(MAKE_DIRECTORY ${WORK_DIR}/pkg-config)
set(_pkg_program ${WORK_DIR}/pkg-config/vireo_consumer)
set(_exe "")
if(TOOLCHAIN)
  set(_exe ".exe")
endif()
run_step(${C_COMPILER} -std=c11 ${_c_flags} ${SOURCE_DIR}/main.c -o ${_pkg_program}${_exe}
         ${_pkg_flags})

# ---- a CMake project that finds the package ----
set(_configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G Ninja
               -DCMAKE_PREFIX_PATH=${_prefix} -DCMAKE_BUILD_TYPE=Release)
if(C_FLAGS)
  list(APPEND _configure "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${C_FLAGS}")
endif()
if(TOOLCHAIN)
  # A cross tool chain searches only its own root; the package is named where it lies.
  list(APPEND _configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
       -Dvireo_DIR=${_prefix}/lib/cmake/vireo)
endif()
run_step(${_configure})
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

if(READELF)
  foreach(_program ${_pkg_program} ${WORK_DIR}/build/vireo_consumer)
    run_step(${READELF} -d ${_program})
    if(NOT step_output MATCHES "NEEDED[^\n]*\\[libvireo\\.so\\.0\\]")
      message(FATAL_ERROR "${_program} does not record libvireo.so.0:\n${step_output}")
    endif()
  endforeach()
endif()

if(DEFINED RUN AND NOT RUN)
  return()  # a library over the system's Bluetooth: the programs are built, not run
endif()

# ---- both programs over the simulator ----
run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_prefix} --component simulator)
if(SCENARIO)
  set(ENV{VIREO_SCENARIO} ${SCENARIO})
endif()
foreach(_program ${_pkg_program} ${WORK_DIR}/build/vireo_consumer)
  if(TOOLCHAIN)
    # Where a Windows program runs: beside the installed DLL (and the simulated stack), as a user
    # deploys it.
    get_filename_component(_name ${_program} NAME_WE)
    get_filename_component(_kind ${_program} DIRECTORY)
    get_filename_component(_kind ${_kind} NAME)
    set(_run_dir ${_prefix}/bin)
    configure_file(${_program}${_exe} ${_run_dir}/${_name}-${_kind}.exe COPYONLY)
    set(_command ${EMULATOR} ${_run_dir}/${_name}-${_kind}.exe)
  else()
    # Found by the run path that CMake records, or by the loader's path for the pkg-config build.
    set(_run_dir ${WORK_DIR})
    set(_command ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${_prefix}/lib ${_program})
  endif()
  execute_process(COMMAND ${_command} WORKING_DIRECTORY ${_run_dir}
    RESULT_VARIABLE _exit OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  message(STATUS "${_program}:\n${_out}")
  if(NOT _exit EQUAL 0)
    message(FATAL_ERROR "${_program} failed (${_exit}):\n${_out}\n${_err}")
  endif()
endforeach()
