# What Explorer shows of a Windows program (its version and description on the Details tab) and
# its manifest: Windows 10 and 11 supported, paths longer than 260 characters.
enable_language(RC)
set(SEMICSV_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
string(REPLACE "." "," SEMICSV_VERSION_COMMAS ${SEMICSV_VERSION_QUAD})

# semicsv_windows_resources(TARGET DESCRIPTION): the target's program is TARGET.exe.
function(semicsv_windows_resources target description)
  set(SEMICSV_PROGRAM ${target})
  set(SEMICSV_DESCRIPTION ${description})
  set(SEMICSV_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/src/windows/program.manifest ${SEMICSV_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/src/windows/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
