# What Debian asks of every package in /usr/share/doc/semicsv, made from the project's own LICENSE
# and CHANGELOG.md so that each text is written once: the copyright file in Debian's
# machine-readable format, and the changelog in Debian's. Included by cmake/packaging.cmake;
# scripts/release.sh packs the same files into its .deb.

# The copyright file, from LICENSE: its "Copyright (c) ..." line and the licence text below it,
# which Debian calls Expat (its name for this MIT text).
function(semicsv_debian_copyright license output)
  file(READ ${license} text)
  if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
    message(FATAL_ERROR "${license} holds no \"Copyright (c)\" line with the licence text below")
  endif()
  set(holders "${CMAKE_MATCH_1}")
  set(body "${CMAKE_MATCH_2}")
  # A field's text goes on lines that begin with a blank, and a paragraph break is " .".
  string(REPLACE "\n\n" "\n.\n" body "${body}")
  string(REPLACE "\n" "\n " body "${body}")
  file(WRITE ${output}
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${PROJECT_NAME}\n"
    "\n"
    "Files: *\n"
    "Copyright: ${holders}\n"
    "License: Expat\n"
    " ${body}\n")
endfunction()

# "Day, DD Mon YYYY 00:00:00 +0000" for a day of the Gregorian calendar.
function(semicsv_rfc2822_midnight year month day output_variable)
  string(REGEX REPLACE "^0" "" m "${month}")
  string(REGEX REPLACE "^0" "" d "${day}")
  # Sakamoto's rule for the day of the week, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${m} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  set(${output_variable} "${weekday_name}, ${day} ${month_name} ${year} 00:00:00 +0000"
      PARENT_SCOPE)
endfunction()

# The changelog, from CHANGELOG.md: one entry for each "## VERSION (YYYY-MM-DD)" heading, newest
# first, its items as the entry's changes. The newest must be VERSION, the package's own, so that
# a release cannot go out with the changes of the one before; it is dated NEWEST_DATE (RFC 2822)
# where that is not empty, every other entry at midnight UTC of its heading's day.
function(semicsv_debian_changelog changelog version maintainer newest_date output)
  file(READ ${changelog} text)
  string(PREPEND text "\n")
  string(FIND "${text}" "\n## " start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${changelog} names no release (a heading \"## VERSION (YYYY-MM-DD)\")")
  endif()
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(REPEAT "[^\n]" 81 too_long)
  set(entries "")
  set(newest TRUE)
  while(NOT rest STREQUAL "")
    string(SUBSTRING "${rest}" 1 -1 rest)
    string(FIND "${rest}" "\n## " next)
    if(next EQUAL -1)
      set(section "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${next} section)
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    set(d "[0-9]")
    if(NOT section MATCHES "^## ([^ \n]+) \\((${d}${d}${d}${d})-(${d}${d})-(${d}${d})\\)\n(.*)$")
      string(REGEX MATCH "^[^\n]*" heading "${section}")
      message(FATAL_ERROR
        "${changelog}: \"${heading}\" is not a release heading \"## VERSION (YYYY-MM-DD)\"")
    endif()
    set(release ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    set(month ${CMAKE_MATCH_3})
    set(day ${CMAKE_MATCH_4})
    string(STRIP "${CMAKE_MATCH_5}" changes)
    # Only items, so that no line of the file is left out of the package's changelog unseen.
    if(changes STREQUAL "" OR "\n${changes}" MATCHES "\n([^- \n]|-[^ ])")
      message(FATAL_ERROR "${changelog}: release ${release} must hold its changes as items"
                          " (\"- \" and their lines indented below)")
    endif()
    if(newest AND NOT release STREQUAL version)
      message(FATAL_ERROR "${changelog}: its newest release is ${release}, not ${version}")
    endif()
    if(newest AND NOT newest_date STREQUAL "")
      set(date "${newest_date}")
    else()
      semicsv_rfc2822_midnight(${year} ${month} ${day} date)
    endif()
    set(newest FALSE)
    string(REGEX REPLACE "\n\n+" "\n" changes "\n${changes}")
    string(REPLACE "`" "" changes "${changes}")
    string(REPLACE "\n  " "\n    " changes "${changes}")
    string(REPLACE "\n- " "\n  * " changes "${changes}")
    if(changes MATCHES "${too_long}")
      message(FATAL_ERROR "${changelog}: a line of release ${release} is longer than 78 columns,"
                          " which makes the package's changelog pass 80")
    endif()
    if(NOT entries STREQUAL "")
      string(APPEND entries "\n")
    endif()
    string(APPEND entries "${PROJECT_NAME} (${release}) unstable; urgency=medium\n${changes}\n\n"
                          " -- ${maintainer}  ${date}\n")
  endwhile()
  file(WRITE ${output} "${entries}")
endfunction()
