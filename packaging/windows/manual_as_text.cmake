# Renders a manual page as plain text for the zip, where no man reads it:
# groff's UTF-8 output without its escapes and overstrikes.
# cmake -DGROFF=... -DIN=... -DOUT=... -P manual_as_text.cmake
execute_process(COMMAND "${GROFF}" -man -Tutf8 -P-cbou "${IN}" OUTPUT_VARIABLE text
  RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff cannot render ${IN}")
endif()
file(WRITE "${OUT}" "${text}")
