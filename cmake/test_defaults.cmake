# What every test of the project gets, applied by each folder to the tests it defines.
function(semicsv_test_defaults)
  # Every test has a time limit, so that a hang fails the suite with the test's name. The slow
  # ones set their own.
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test ${tests})
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      set_tests_properties(${test} PROPERTIES TIMEOUT 300)
    endif()
    if(WIN32 AND CMAKE_CROSSCOMPILING)
      # Wine maps non-ASCII file names through the locale, which must therefore be UTF-8
      # whatever the caller's is (a test that sets its own UTF-8 locale keeps it); and its
      # diagnostics are no test output.
      get_test_property(${test} ENVIRONMENT environment)
      if(NOT "${environment}" MATCHES "LC_ALL=")
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT LC_ALL=C.UTF-8)
      endif()
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT WINEDEBUG=-all)
    endif()
  endforeach()
endfunction()
