# qb_library(NAME <target> SOURCES ... [LIBS ...])
# A static library per source folder; the repository root is the include root.
function(qb_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${A_NAME} PUBLIC ${A_LIBS})
  endif()
endfunction()

# qb_test(NAME <target> SOURCES ... [LIBS ...] [DISPLAY])
# One GoogleTest binary per folder. DISPLAY runs it under its own X server
# (Xvfb with Mesa's software renderer); such tests share one lock so that
# parallel ctest runs do not race for server numbers.
function(qb_test)
  cmake_parse_arguments(A "DISPLAY" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  if(A_DISPLAY)
    add_test(NAME ${A_NAME}
      COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${A_NAME}>)
    set_tests_properties(${A_NAME} PROPERTIES RESOURCE_LOCK xserver)
  else()
    add_test(NAME ${A_NAME} COMMAND ${A_NAME})
  endif()
  set_tests_properties(${A_NAME} PROPERTIES
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp;QB_SOURCE_DIR=${CMAKE_SOURCE_DIR};QB_BINARY_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 600)
endfunction()
