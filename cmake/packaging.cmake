# Installing and packaging: the tool and the drop program with their manual pages, the drop
# program's desktop entry, the licence and the changelog (the .deb) on Linux; on Windows (the
# zip) the two programs with a README for Windows users, in English and in German (LIESMICH.txt),
# and the licence. The version is the project's, in the top CMakeLists.txt, and nowhere else.
configure_file(${PROJECT_SOURCE_DIR}/man/semicsv.1.in ${CMAKE_CURRENT_BINARY_DIR}/semicsv.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/man/semicsv-drop.1.in ${CMAKE_CURRENT_BINARY_DIR}/semicsv-drop.1
               @ONLY)
set(CPACK_PACKAGE_CONTACT "semicsv maintainers <maintainers@semicsv.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
if(WIN32)
  # Windows users get a README of their own, as text with Windows line ends that Notepad shows,
  # beside the two programs; the German one begins with the UTF-8 mark, by which every Notepad
  # knows its umlauts.
  foreach(readme README.txt LIESMICH.txt)
    configure_file(${PROJECT_SOURCE_DIR}/src/windows/${readme}
                   ${CMAKE_CURRENT_BINARY_DIR}/${readme} @ONLY NEWLINE_STYLE CRLF)
  endforeach()
  # The licence with the line ends that Notepad shows, like the READMEs beside it. (It holds no
  # @...@ for configure_file to fill in; COPYONLY would keep its line ends.)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(TARGETS semicsv semicsv-drop RUNTIME DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LIESMICH.txt
          ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)
else()
  include(GNUInstallDirs)
  include(${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)
  # scripts/release.sh dates the newest changelog entry by its commit; any other build by the
  # release's day in CHANGELOG.md, so that two builds of one tree package the same changelog.
  set(SEMICSV_CHANGELOG_DATE "" CACHE STRING
      "RFC 2822 date of the newest changelog entry (default: its day in CHANGELOG.md)")
  set(two "[0-9][0-9]")
  if(NOT SEMICSV_CHANGELOG_DATE MATCHES
     "^([A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9]+ ${two}:${two}:${two} [-+]${two}${two})?$")
    message(FATAL_ERROR "SEMICSV_CHANGELOG_DATE is no RFC 2822 date: ${SEMICSV_CHANGELOG_DATE}")
  endif()
  semicsv_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/deb-copyright)
  semicsv_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION}
                           "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" "${SEMICSV_CHANGELOG_DATE}"
                           ${CMAKE_CURRENT_BINARY_DIR}/deb-changelog)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  # Manual pages and the changelog compressed as Debian's policy has them; -n keeps the build's
  # time and the file's name out of the bytes.
  find_program(SEMICSV_GZIP gzip REQUIRED)
  set(compressed)
  foreach(file semicsv.1 semicsv-drop.1 deb-changelog)
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz
                       COMMAND ${SEMICSV_GZIP} -n -9 -k -f ${file}
                       DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${file}
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
    list(APPEND compressed ${CMAKE_CURRENT_BINARY_DIR}/${file}.gz)
  endforeach()
  add_custom_target(semicsv-compressed-docs ALL DEPENDS ${compressed})
  install(TARGETS semicsv semicsv-drop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/semicsv.1.gz
          ${CMAKE_CURRENT_BINARY_DIR}/semicsv-drop.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # A file manager offers the drop program for CSV files, and a menu lists it.
  install(FILES ${PROJECT_SOURCE_DIR}/src/drop/semicsv-drop.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/deb-copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
          RENAME copyright)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/deb-changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
          RENAME changelog.gz)
endif()

set(CPACK_PACKAGE_NAME semicsv)
set(CPACK_PACKAGE_VENDOR "semicsv")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rewrite a CSV file as a semicolon-separated file for spreadsheets")
# The lines as the package shows them, each within the 80 columns that Debian allows once it is
# indented by a blank; an empty line parts two paragraphs.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "semicsv turns every semicolon in the data into an underscore, every occurrence"
  "of the input delimiter (a comma by default) into a semicolon, and puts the"
  "UTF-8 byte-order mark in front, so that a spreadsheet where the list separator"
  "is a semicolon opens the file correctly. It works on bytes and does not parse"
  "CSV."
  ""
  "Its second program, semicsv-drop, writes each file given to it beside itself"
  "for a spreadsheet in the user's locale: fields read as a spreadsheet reads CSV,"
  "numbers with the locale's decimal mark and dates in ISO 8601. A file manager"
  "offers it for CSV files.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING AND NOT WIN32)
  # Debian's name for the target's architecture, and a Depends line derived from the program.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_SEMICSV_CROSS_TOOL ${CMAKE_CURRENT_BINARY_DIR}/semicsv)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cross_deb_depends.cmake)
  # For scripts/check-packages.sh: the package's architecture, and how to run its program here.
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " SEMICSV_EMULATOR_WORDS)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/cross-target
       "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}\n${SEMICSV_EMULATOR_WORDS}\n")
endif()
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
endif()
include(CPack)

if(SEMICSV_RELEASE AND NOT WIN32)
  # For scripts/release.sh, which packs the static program itself so that the same commit gives
  # the same bytes: the .deb's control fields, from the settings above. The program needs no
  # library, so the package depends on nothing.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(SEMICSV_DEB_ARCHITECTURE amd64)
  elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(SEMICSV_DEB_ARCHITECTURE arm64)
  else()
    set(SEMICSV_DEB_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  # The extended description as cpack writes it: each line indented by a blank, and " ." for
  # an empty one.
  string(REPLACE "\n" "\n " SEMICSV_DEB_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
  string(REPLACE "\n \n" "\n .\n" SEMICSV_DEB_DESCRIPTION "${SEMICSV_DEB_DESCRIPTION}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/deb-control
       "Package: ${CPACK_PACKAGE_NAME}\n"
       "Version: ${PROJECT_VERSION}\n"
       "Architecture: ${SEMICSV_DEB_ARCHITECTURE}\n"
       "Maintainer: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}\n"
       "Section: ${CPACK_DEBIAN_PACKAGE_SECTION}\n"
       "Priority: optional\n"
       "Description: ${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n"
       " ${SEMICSV_DEB_DESCRIPTION}\n")
endif()
