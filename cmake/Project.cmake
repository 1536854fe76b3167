# qb_library(NAME <target> SOURCES ... [LIBS ...] [PRIVATE_LIBS ...])
# A static library per source folder; the repository root is the include root.
# LIBS are the links the folder's headers expose to its users; PRIVATE_LIBS
# those only its sources use.
function(qb_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${A_NAME} PROPERTIES QB_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY QB_LIBRARIES ${A_NAME})
  # The folder's headers are the library's public interface; the build
  # compiles each of them alone, so a header that leans on an include its
  # user happened to make first stops the build.
  get_property(done GLOBAL PROPERTY QB_HEADER_FOLDERS)
  if(NOT folder IN_LIST done)
    set_property(GLOBAL APPEND PROPERTY QB_HEADER_FOLDERS ${folder})
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(headers)
      target_sources(${A_NAME} PUBLIC FILE_SET HEADERS BASE_DIRS ${CMAKE_SOURCE_DIR} FILES ${headers})
      set_target_properties(${A_NAME} PROPERTIES VERIFY_INTERFACE_HEADER_SETS ON)
    endif()
  endif()
  if(A_LIBS)
    target_link_libraries(${A_NAME} PUBLIC ${A_LIBS})
  endif()
  if(A_PRIVATE_LIBS)
    target_link_libraries(${A_NAME} PRIVATE ${A_PRIVATE_LIBS})
  endif()
endfunction()

set(QB_DISPLAY_SLOTS 3)

# qb_test(NAME <target> SOURCES ... [LIBS ...] [DISPLAY] [SHARDS n])
# One GoogleTest binary per folder. DISPLAY runs it under its own X server
# (Xvfb with Mesa's software renderer). Each server picks its own display, so
# such tests may run side by side; they take turns on QB_DISPLAY_SLOTS locks
# so that no more software renderers than that share the cores. SHARDS splits a long
# binary into n tests (NAME_0 ...), each running its share of the cases, so
# that each stays within the time limit in the sanitizer build.
function(qb_test)
  cmake_parse_arguments(A "DISPLAY" "NAME;SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(tests ${A_NAME})
  if(A_SHARDS)
    set(tests "")
    math(EXPR last "${A_SHARDS} - 1")
    foreach(i RANGE 0 ${last})
      list(APPEND tests ${A_NAME}_${i})
    endforeach()
  endif()
  set(index 0)
  foreach(test ${tests})
    if(A_DISPLAY)
      add_test(NAME ${test}
        COMMAND ${CMAKE_SOURCE_DIR}/tests/support/xvfb-run.sh $<TARGET_FILE:${A_NAME}>)
      get_property(slot GLOBAL PROPERTY QB_NEXT_DISPLAY_SLOT)
      if(NOT slot)
        set(slot 0)
      endif()
      set_tests_properties(${test} PROPERTIES RESOURCE_LOCK xserver_${slot})
      math(EXPR slot "(${slot} + 1) % ${QB_DISPLAY_SLOTS}")
      set_property(GLOBAL PROPERTY QB_NEXT_DISPLAY_SLOT ${slot})
    else()
      add_test(NAME ${test} COMMAND ${A_NAME})
    endif()
    set_tests_properties(${test} PROPERTIES
      ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/sanitizer/lsan.supp;QB_SOURCE_DIR=${CMAKE_SOURCE_DIR};QB_BINARY_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT 600)
    if(A_SHARDS)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${index}")
      math(EXPR index "${index} + 1")
    endif()
    if(A_DISPLAY)
      # The test's X server has no session bus; without this, SDL's video start
      # makes the bus library try to launch one through X and leak on failing.
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=disabled:")
    endif()
  endforeach()
endfunction()

# The four functions of the module interface, sorted as their positions count.
set(QB_MODULE_FUNCTIONS get_api_version get_classdesc get_classdesc_count get_dll_name)

# add_plugin_module(<target> OUTPUT <file name> SOURCES ... [EXPORTS sym ...] [LIBS ...])
# A shared object loaded at run time (from disk or from memory). Everything is
# hidden but the listed exports (the four module functions by default): without
# the version script, standard-library template instances leak out as weak
# symbols and shift the positions of the exports.
function(add_plugin_module name)
  cmake_parse_arguments(A "" "OUTPUT" "SOURCES;EXPORTS;LIBS" ${ARGN})
  if(NOT A_OUTPUT)
    set(A_OUTPUT ${name}.dll)
  endif()
  if(NOT A_EXPORTS)
    set(A_EXPORTS ${QB_MODULE_FUNCTIONS})
  endif()
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden -fno-gnu-unique)
  list(JOIN A_EXPORTS ";\n    " syms)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
  # Rewritten only when the content changes: a new time stamp would relink.
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n    ${syms};\n  local: *;\n};\n" @ONLY)
  target_link_options(${name} PRIVATE -Wl,--version-script=${script})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${A_OUTPUT})
  if(A_LIBS)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
  endif()
endfunction()

# qb_export_module_functions(<executable>)
# The executable describes itself as a module: the four module functions, and
# nothing else of its own, join its dynamic symbol table. The dynamic list
# exports them; the version script keeps standard-library template instances
# that the linker would export for interposition local, so they cannot shift
# the positions of the four.
function(qb_export_module_functions target)
  list(JOIN QB_MODULE_FUNCTIONS ";\n  " syms)
  set(list ${CMAKE_BINARY_DIR}/module_functions.dynlist)
  set(script ${CMAKE_BINARY_DIR}/module_functions.map)
  file(CONFIGURE OUTPUT ${list} CONTENT "{\n  ${syms};\n};\n" @ONLY)
  file(CONFIGURE OUTPUT ${script} CONTENT "{\n  global:\n  ${syms};\n  local: *;\n};\n" @ONLY)
  target_link_options(${target} PRIVATE -Wl,--dynamic-list=${list} -Wl,--version-script=${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${list} ${script})
endfunction()
