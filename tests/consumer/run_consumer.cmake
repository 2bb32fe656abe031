# Installs the build into a fresh prefix as a user does (the default component only), checks that
# the tree holds the product and nothing of the simulator, adds the simulator component and checks
# that it adds exactly the simulator's files, builds the C consumer against the tree twice (with
# pkg-config, and as a CMake project with find_package) and runs both programs over a scenario.
# A library over the system's Bluetooth must load with the system's libraries alone, and its
# programs are built against the product before the simulator is added.
# -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DC_COMPILER= -DPKG_CONFIG= -DBACKEND=what the library
# runs over (Windows, BlueZ, simulator), which the package files must say [-DTOOLCHAIN=] [-DEMULATOR=]
# [-DSCENARIO=file] [-DC_FLAGS=flags the library was built with, such as sanitizers]
# [-DREADELF=tool: checks that programs record the library by its versioned name]
# [-DLIBRARY_ON_SIMULATOR=ON: the library runs on the simulator and needs its component]
# [-DPYTHON3=interpreter: loads the installed Linux library with the system's libraries alone]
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

# ---- the default install: the product, and nothing of the simulator ----
run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_prefix})
file(GLOB_RECURSE _installed LIST_DIRECTORIES false RELATIVE ${_prefix} ${_prefix}/*)
list(SORT _installed)
set(_product include/vireo.h include/vireo_utf8.h lib/cmake/vireo/vireoConfig.cmake
             lib/cmake/vireo/vireoConfigVersion.cmake lib/cmake/vireo/vireoTargets.cmake
             lib/pkgconfig/vireo.pc)
if(TOOLCHAIN)
  list(APPEND _product bin/vireo.dll bin/vireo.exe lib/vireo.lib lib/vireo.def)
else()
  list(APPEND _product bin/vireo lib/libvireo.so lib/libvireo.so.0 lib/libvireo.so.${VERSION}
                       share/man/man1/vireo.1)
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

# ---- a Linux library over the system's Bluetooth: nothing of the simulator in it, and it loads
# with the system's libraries alone (no library path; its run path finds only the product) ----
if(NOT TOOLCHAIN AND READELF)
  run_step(${READELF} -d ${_prefix}/lib/libvireo.so.0)
  if(LIBRARY_ON_SIMULATOR AND NOT step_output MATCHES "NEEDED[^\n]*\\[libvireosim\\.so\\]")
    message(FATAL_ERROR "a library over the simulator should record libvireosim.so:\n${step_output}")
  endif()
  if(NOT LIBRARY_ON_SIMULATOR)
    if(step_output MATCHES "libvireosim")
      message(FATAL_ERROR "the product records the simulator:\n${step_output}")
    endif()
    file(STRINGS ${_prefix}/lib/libvireo.so.0 _simulator_texts REGEX "VIREO_SCENARIO|vireo simulator")
    if(_simulator_texts)
      message(FATAL_ERROR "the product holds the simulator's texts: ${_simulator_texts}")
    endif()
    if(PYTHON3)
      run_step(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=LD_PRELOAD ${PYTHON3} -c
               "import ctypes, sys; ctypes.CDLL(sys.argv[1])" ${_prefix}/lib/libvireo.so.0)
    endif()
  endif()
endif()

# ---- the simulator component adds exactly the simulator's files ----
function(add_simulator_component)
  run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_prefix} --component simulator)
  file(GLOB_RECURSE _after LIST_DIRECTORIES false RELATIVE ${_prefix} ${_prefix}/*)
  list(REMOVE_ITEM _after ${_installed})
  list(SORT _after)
  if(TOOLCHAIN)
    set(_simulator bin/bthprops.cpl bin/demo.json lib/libbthprops.a)
  else()
    set(_simulator bin/demo.json lib/libvireosim.so)
  endif()
  if(NOT _after STREQUAL _simulator)
    message(FATAL_ERROR "the simulator component added ${_after}, not ${_simulator}")
  endif()
endfunction()
# A program is linked against a library's dependencies too: over the simulator, they come first.
if(LIBRARY_ON_SIMULATOR)
  add_simulator_component()
endif()

# ---- built with pkg-config's flags, as a Makefile would ----
set(ENV{PKG_CONFIG_LIBDIR} ${_prefix}/lib/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
run_step(${PKG_CONFIG} --variable=backend vireo)
string(STRIP "${step_output}" _pkg_backend)
run_step(${PKG_CONFIG} --list-all)
if(NOT _pkg_backend STREQUAL BACKEND OR NOT step_output MATCHES "vireo +[^\n]*${BACKEND}")
  message(FATAL_ERROR "vireo.pc should name the backend ${BACKEND}:\n${_pkg_backend}\n${step_output}")
endif()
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
if(NOT step_output MATCHES "vireo backend: ${BACKEND}\n")
  message(FATAL_ERROR "find_package(vireo) should set vireo_BACKEND to ${BACKEND}:\n${step_output}")
endif()
run_step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

if(READELF)
  foreach(_program ${_pkg_program} ${WORK_DIR}/build/vireo_consumer)
    run_step(${READELF} -d ${_program})
    if(NOT step_output MATCHES "NEEDED[^\n]*\\[libvireo\\.so\\.0\\]")
      message(FATAL_ERROR "${_program} does not record libvireo.so.0:\n${step_output}")
    endif()
  endforeach()
endif()

if(NOT LIBRARY_ON_SIMULATOR)
  add_simulator_component()
endif()

# The installed host program names the backend of the library it loads.
if(NOT TOOLCHAIN)
  set(_host ${_prefix}/bin/vireo)
  if(C_FLAGS)
    # A sanitizer's dlopen interceptor loads in its own name, so the program's run path is not
    # searched; the library is named by the loader's path instead.
    set(_host ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${_prefix}/lib ${_host})
  endif()
  run_step(${_host} --version)
  string(FIND "${step_output}" "(${_prefix}/lib/libvireo.so" _from_prefix)
  if(NOT step_output MATCHES "\nlibrary libvireo\\.so\\.[0-9.]+, backend ${BACKEND} " OR _from_prefix EQUAL -1)
    message(FATAL_ERROR "the installed vireo --version should name the backend ${BACKEND}:\n${step_output}")
  endif()
endif()
if(DEFINED RUN AND NOT RUN)
  return()  # a library over the system's Bluetooth: the programs are built, not run
endif()

# ---- both programs over the simulator ----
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
