# How the released programs are built (SEMICSV_RELEASE): as a distribution hardens its programs,
# and the same to the byte wherever and whenever the tree is built. Included by the top
# CMakeLists.txt after the tool's targets are defined.

# The same bytes from every clone: no path of the build machine in the programs.
set(SEMICSV_PROGRAMS semicsv semicsv-drop)
foreach(target semicsv_core ${SEMICSV_PROGRAMS})
  target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                         -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
endforeach()
if(WIN32)
  # The link time stamp is the only thing that would differ from one build to the next. The
  # address-space randomisation, high-entropy and no-execute marks are the toolchain's defaults.
  foreach(target ${SEMICSV_PROGRAMS})
    target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp -s)
  endforeach()
  return()
endif()

# The stack protector and the C library's checked functions, as Debian builds its packages.
foreach(target semicsv_core ${SEMICSV_PROGRAMS})
  target_compile_options(${target} PRIVATE -fstack-protector-strong -U_FORTIFY_SOURCE
                         -D_FORTIFY_SOURCE=2)
endforeach()

# Linux: one program that needs no library at all, so that it runs on any distribution of any
# age, and an empty root. Position-independent where the C library can start such a program
# (static-pie), so that address-space randomisation still holds; where it cannot (Debian 12's C
# library for s390x has no start file for it), a plain static program. Full RELRO: the
# relocations are done at start and the tables then made read-only. Not with -static-libstdc++
# -static-libgcc: after -static-pie they give a program that crashes in its first instruction,
# and -static links them in anyway.
set_property(TARGET semicsv_core PROPERTY POSITION_INDEPENDENT_CODE ON)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=rcrt1.o
                OUTPUT_VARIABLE SEMICSV_RCRT1 OUTPUT_STRIP_TRAILING_WHITESPACE)
if(IS_ABSOLUTE "${SEMICSV_RCRT1}" AND EXISTS "${SEMICSV_RCRT1}")
  set(SEMICSV_STATIC -static-pie)
else()
  set(SEMICSV_STATIC -static)
endif()
foreach(target ${SEMICSV_PROGRAMS})
  if(SEMICSV_STATIC STREQUAL "-static-pie")
    target_compile_options(${target} PRIVATE -fPIE)
  endif()
  target_link_options(${target} PRIVATE ${SEMICSV_STATIC} -Wl,-z,relro,-z,now -s)
endforeach()
