# Compiler settings shared by every target of the tree.

add_library(vireo_warnings INTERFACE)
target_compile_options(vireo_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wpedantic -Werror>)
# GCC 12 reports overlapping copies inside its own std::string concatenation when it inlines it
# (optimised builds); the warning is wrong there and cannot be fixed in our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vireo_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()

if(VIREO_SANITIZERS AND NOT WIN32)
  string(REPLACE "," ";" _vireo_sanitizer_list "${VIREO_SANITIZERS}")
  foreach(_sanitizer IN LISTS _vireo_sanitizer_list)
    add_compile_options(-fsanitize=${_sanitizer})
    add_link_options(-fsanitize=${_sanitizer})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all)
endif()

if(WIN32)
  # The product and every test program must run with only system DLLs beside them.
  # -static takes only the objects that are needed from libwinpthread.a; pulling in the whole
  # archive would also bring winpthread's own version resource into vireo.dll.
  add_link_options(-static)
  add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)
endif()
