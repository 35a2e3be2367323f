# Each test's time limit, set where the test is declared: a hung test fails after its own limit
# rather than holding the run for a preset-wide one. The sanitizer builds run the same tests
# several times slower, so their limits scale.
if(VELLORAY_SANITIZE OR VELLORAY_TSAN)
  set(VELLORAY_TEST_TIME_SCALE 4)
else()
  set(VELLORAY_TEST_TIME_SCALE 1)
endif()

# velloray_test_timeout(<seconds> <variable>): the limit for a test that takes a few seconds
# at most in an ordinary build, scaled for this build.
function(velloray_test_timeout seconds variable)
  math(EXPR scaled "${seconds} * ${VELLORAY_TEST_TIME_SCALE}")
  set(${variable} ${scaled} PARENT_SCOPE)
endfunction()
