# cmake -D input=FILE -D output=FILE -P text_with_crlf.cmake
# Copies a text file with every line ended in CR LF, as Windows programs
# (Notepad, cmd.exe) read them; lines that end in CR LF already stay so.
file(READ "${input}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${output}" "${text}")
