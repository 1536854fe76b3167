# Makes the MP3 fixtures the sound tests play: pure tones synthesised by sox
# and encoded by lame, plus a PNG to hand over as MP3.
# Usage: cmake -DOUT=<folder> -P make_fixtures.cmake
file(MAKE_DIRECTORY ${OUT})

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${OUT} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fixture step failed (${rc}): ${ARGN}")
  endif()
endfunction()

function(tone name seconds rate channels)
  run(sox -n -r ${rate} -c ${channels} -b 16 ${name}.wav synth ${seconds} sine 440 gain -6)
  run(lame --quiet -b 128 ${ARGN} ${name}.wav ${name}.mp3)
  file(REMOVE ${OUT}/${name}.wav)
endfunction()

tone(tone2 2 44100 2)
tone(tone1 1 44100 2)
tone(tone1_id3 1 44100 2 --add-id3v2 --tt Tone --ta Quenbrath)
tone(mono48 1 48000 1)
run(convert -size 16x16 xc:red picture.png)
