# Writes a text file as Windows users' editors take it: lines ending in CR
# LF, and where BOM is ON, a UTF-8 byte-order mark first.
# cmake -DIN=... -DOUT=... [-DBOM=ON] -P text_for_windows.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(BOM)
  string(ASCII 239 187 191 mark)
  set(text "${mark}${text}")
endif()
file(WRITE "${OUT}" "${text}")
