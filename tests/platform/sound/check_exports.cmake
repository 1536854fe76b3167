# Fails unless the module's dynamic symbol table defines exactly the twelve
# entry points. Usage: cmake -DMODULE=<file> -P check_exports.cmake
execute_process(COMMAND nm -D --defined-only ${MODULE} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${MODULE}")
endif()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_@.]*\n" names "${out}")
list(TRANSFORM names STRIP)
list(SORT names)
set(expected FSOUND_Close FSOUND_GetError FSOUND_Init FSOUND_SetBufferSize FSOUND_SetOutput
  FSOUND_SetPan FSOUND_Stream_Close FSOUND_Stream_GetTime FSOUND_Stream_Open
  FSOUND_Stream_Play FSOUND_Stream_SetTime FSOUND_Stream_Stop)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exports: ${names}\nexpected: ${expected}")
endif()
