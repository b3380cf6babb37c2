# cmake -DGENERATOR=... -DFONT=... -DPIXELS=... -DTABLE=... -DOUTPUT=... [-DEMULATOR=...]
#       -P check_table.cmake
# Fails when the committed glyph table differs from what the generator makes now.
# EMULATOR (blank-separated words) runs the generator of a cross build.
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} ${GENERATOR} ${FONT} ${PIXELS}
                OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make-text-font failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${TABLE} ${OUTPUT} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${TABLE} is not what make-text-font makes now (${OUTPUT}); "
                      "rebuild it with the text_font_table target")
endif()
