# Writes the manual's table of numbered texts from the two text-table files.
file(STRINGS ${ID_FILE} id_lines)
file(STRINGS ${TEXT_FILE} text_lines)
set(texts "")
foreach(line IN LISTS text_lines)
  if(line MATCHES "^([A-Za-z0-9_]+)=(.*)$")
    set(text_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
set(rows "")
foreach(line IN LISTS id_lines)
  if(line MATCHES "^(-?[0-9]+)=([A-Za-z0-9_]+)$")
    set(number ${CMAKE_MATCH_1})
    set(text "${text_${CMAKE_MATCH_2}}")
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" text "${text}")
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(APPEND rows "<tr><td>${number}</td><td>${text}</td></tr>\n")
  endif()
endforeach()
file(WRITE ${OUT} "<!DOCTYPE html>
<html lang=\"en\"><head><meta charset=\"utf-8\"><title>MV215 PST: codes and messages</title>
<link rel=\"stylesheet\" href=\"manual.css\"></head><body>
<h1>Codes and messages</h1>
<p>Every number the tool writes to its operation log or shows in a message, with its text.
Codes 1 to 14 come from the serial port, 100 to 104 and 1000 to 1006 from the link,
1050 to 1060 from NV item access, 1100 to 1263 from the download, 2xxxx are messages of the tools.</p>
<p><a href=\"index.html\">Back to the manual</a></p>
<table><tr><th>Number</th><th>Text</th></tr>
${rows}</table></body></html>
")
