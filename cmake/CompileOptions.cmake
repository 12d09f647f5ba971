# Options every target of the project shares.
add_library(tabulon_options INTERFACE)
target_compile_options(tabulon_options INTERFACE -Wall -Wextra)
# GCC 12's optimiser reports overlapping copies inside the standard library's
# string concatenation ("N" + std::to_string(n)) that cannot happen; the
# warning would bury real ones in an optimised build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tabulon_options INTERFACE -Wno-restrict)
endif()
target_include_directories(tabulon_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(tabulon_options INTERFACE $<$<CONFIG:Debug>:TABULON_DEBUG_ASSERTS>)

if(TABULON_SANITIZE)
  target_compile_options(tabulon_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tabulon_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(tabulon_options INTERFACE TABULON_DEBUG_ASSERTS)
endif()
