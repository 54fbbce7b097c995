# Turns a demo script kept in UTF-8 into the engine's form: Shift-JIS (CP932)
# with CRLF line ends. Run as: cmake -DIN=<utf8 file> -DOUT=<script> -P sjis-script.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT}.crlf "${text}")
execute_process(COMMAND iconv -f UTF-8 -t CP932 ${OUT}.crlf
                OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
file(REMOVE ${OUT}.crlf)
if(failed)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "${IN}: not convertible to Shift-JIS")
endif()
