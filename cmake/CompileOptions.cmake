# Options every target of the project shares.
add_library(tabulon_options INTERFACE)
target_compile_options(tabulon_options INTERFACE -Wall -Wextra)
target_include_directories(tabulon_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(tabulon_options INTERFACE $<$<CONFIG:Debug>:TABULON_DEBUG_ASSERTS>)

if(TABULON_SANITIZE)
  target_compile_options(tabulon_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(tabulon_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(tabulon_options INTERFACE TABULON_DEBUG_ASSERTS)
endif()
