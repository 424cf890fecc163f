# Read by cpack (CPACK_PROJECT_CONFIG_FILE). A cross-built .deb cannot get its Depends line from
# dpkg-shlibdeps, which looks the libraries up among the packages installed for the build
# machine's own architecture. It is derived from the program instead: the tool links the C++
# runtime in, so it may need only what the package libc6 holds (libc.so.6, libm.so.6 and the
# loader, ld-linux-* or ld64.so.*), at least in the newest GLIBC_ symbol version it refers to,
# which is the glibc release that brought that symbol in. (For the native amd64 package,
# dpkg-shlibdeps gives the same line.)
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_SEMICSV_CROSS_TOOL)
  find_program(SEMICSV_READELF readelf REQUIRED)
  execute_process(COMMAND ${SEMICSV_READELF} --wide --dynamic --version-info
                          ${CPACK_SEMICSV_CROSS_TOOL}
                  OUTPUT_VARIABLE elf RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "readelf cannot read ${CPACK_SEMICSV_CROSS_TOOL}")
  endif()
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${elf}")
  foreach(library ${needed})
    if(NOT library MATCHES "\\[(libc\\.so\\.6|libm\\.so\\.6|ld-linux[^]]*|ld64\\.so\\.[0-9])\\]")
      message(FATAL_ERROR "the tool needs ${library}, which no Depends line of this package names")
    endif()
  endforeach()
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+" versions "${elf}")
  set(newest 0)
  foreach(version ${versions})
    string(REPLACE "GLIBC_" "" version "${version}")
    if(version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
