# Installs the build into a fresh prefix, builds the C consumer against the installed package
# alone, and runs it.
# -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= [-DTOOLCHAIN=] [-DEMULATOR=] [-DEXTRA_RUNTIME=file;...]
# [-DSCENARIO=file] [-DC_FLAGS=flags the library was built with, such as sanitizers]
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(_prefix ${WORK_DIR}/prefix)

function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _exit OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _exit EQUAL 0)
    message(FATAL_ERROR "step failed (${_exit}): ${ARGN}\n${_out}\n${_err}")
  endif()
endfunction()

run_step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_prefix} --component Unspecified)
foreach(_expected include/vireo.h lib/cmake/vireo/vireoConfig.cmake
                  lib/cmake/vireo/vireoConfigVersion.cmake)
  if(NOT EXISTS ${_prefix}/${_expected})
    message(FATAL_ERROR "the installed tree lacks ${_expected}")
  endif()
endforeach()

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

# Where the program runs: beside the installed library, as a user deploys it.
if(EXISTS ${_prefix}/bin)
  set(_run_dir ${_prefix}/bin)
  file(GLOB _programs ${WORK_DIR}/build/vireo_consumer*)
  file(COPY ${_programs} DESTINATION ${_run_dir})
  set(_program ${_run_dir}/vireo_consumer.exe)
else()
  set(_run_dir ${WORK_DIR}/build)
  set(_program ${WORK_DIR}/build/vireo_consumer)
endif()
if(EXTRA_RUNTIME)
  file(COPY ${EXTRA_RUNTIME} DESTINATION ${_run_dir})
endif()
set(_command ${_program})
if(EMULATOR)
  list(PREPEND _command ${EMULATOR})
endif()
if(SCENARIO)
  set(ENV{VIREO_SCENARIO} ${SCENARIO})
endif()
execute_process(COMMAND ${_command} WORKING_DIRECTORY ${_run_dir}
  RESULT_VARIABLE _exit OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
message(STATUS "${_out}")
if(NOT _exit EQUAL 0)
  message(FATAL_ERROR "the consumer failed (${_exit}):\n${_out}\n${_err}")
endif()
