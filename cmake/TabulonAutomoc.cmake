# tabulon_automoc(<target> <sources...>)
# Turns on moc for a target whose sources are globbed from its folder. moc's
# scan reruns only when a file it scanned before changes, so a file added to
# the folder would stay unscanned until a clean build; when the sources
# differ from those of the last configure, the scan's stamp is dropped and
# the next build scans again.
function(tabulon_automoc target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set(list_file ${binary_dir}/${target}_automoc_sources.txt)
  string(JOIN "\n" listing ${ARGN})
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL listing)
    file(REMOVE ${binary_dir}/${target}_autogen/timestamp)
    file(WRITE ${list_file} "${listing}")
  endif()
endfunction()
