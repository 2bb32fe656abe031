# The examples of examples/, built and run against this build's installed tree: the C and C++
# ones here and under Wine, the Python, Node and C# ones on Linux. Included from
# tests/CMakeLists.txt so that under Wine they join the test session.

find_package(Python3 COMPONENTS Interpreter REQUIRED)

# What the documents show is what is run below.
add_test(NAME examples_in_documents
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/examples/check_docs.py)

# The examples play a scenario: they need a library that runs on the simulator (under Wine, the
# Windows library over the simulated bthprops.cpl).
if(NOT WIN32 AND NOT VIREO_LIBRARY_ON_SIMULATOR)
  return()
endif()
find_program(VIREO_EXAMPLE_NODE NAMES node nodejs)
find_program(VIREO_EXAMPLE_NPM NAMES npm)
find_program(VIREO_EXAMPLE_MCS NAMES mcs)
find_program(VIREO_EXAMPLE_MONO NAMES mono)

set(_examples_work ${CMAKE_CURRENT_BINARY_DIR}/examples)
set(_examples_driver ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/examples/check_examples.py)
set(_examples_install_options --build ${CMAKE_BINARY_DIR} --work ${_examples_work}
    --cmake ${CMAKE_COMMAND})
set(_examples_run_options --work ${_examples_work}
    --scenario ${PROJECT_SOURCE_DIR}/bindings/testdata/unicode.json)
set(_examples_env)
if(WIN32)
  list(APPEND _examples_install_options --toolchain ${CMAKE_TOOLCHAIN_FILE})
  list(APPEND _examples_run_options --emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  set(_examples c cpp c-load c-count)
else()
  list(APPEND _examples_run_options --node "${VIREO_EXAMPLE_NODE}" --npm "${VIREO_EXAMPLE_NPM}"
       --mcs "${VIREO_EXAMPLE_MCS}" --mono "${VIREO_EXAMPLE_MONO}")
  set(_examples c cpp c-load c-count python python-ctypes node csharp csharp-native)
  if(VIREO_SANITIZERS)
    # The programs carry the sanitizer runtime; interpreters load it first for the library.
    list(APPEND _examples_install_options --c-flags=-fsanitize=${VIREO_SANITIZERS})
    if(VIREO_SANITIZERS MATCHES "address")
      set(_runtime libasan.so)
      list(APPEND _examples_env ASAN_OPTIONS=detect_leaks=0)
    else()
      set(_runtime libtsan.so)
      list(APPEND _examples_env
           TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/bindings/tsan_host_runtimes.supp)
      # Mono's own locks are invisible to ThreadSanitizer, which then reports races that are none.
      list(REMOVE_ITEM _examples csharp csharp-native)
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_runtime}
                    OUTPUT_VARIABLE _runtime_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND _examples_env LD_PRELOAD=${_runtime_path})
  endif()
endif()
foreach(_setting IN LISTS _examples_env)
  list(APPEND _examples_run_options --example-env=${_setting})
endforeach()

add_test(NAME examples_install COMMAND ${_examples_driver} install ${_examples_install_options})
set_tests_properties(examples_install PROPERTIES FIXTURES_SETUP vireo_examples_installed
                                                  TIMEOUT 300 RESOURCE_LOCK vireo_install)
# The C example over two radios whose classic search runs past the library's wait: the count is
# longer than the list the cache keeps, and each device is still listed once.
add_test(NAME example_c_two_radios
         COMMAND ${_examples_driver} run c ${_examples_run_options} --each-once
                 --scenario ${CMAKE_CURRENT_SOURCE_DIR}/examples/two_radios.json)
set_tests_properties(example_c_two_radios PROPERTIES FIXTURES_REQUIRED vireo_examples_installed
                                                     TIMEOUT 300)
foreach(_example IN LISTS _examples)
  add_test(NAME example_${_example}
           COMMAND ${_examples_driver} run ${_example} ${_examples_run_options})
  set_tests_properties(example_${_example} PROPERTIES FIXTURES_REQUIRED vireo_examples_installed
                                                      SKIP_RETURN_CODE 77 TIMEOUT 300)
  vireo_check_documents_of(example_${_example})
endforeach()

