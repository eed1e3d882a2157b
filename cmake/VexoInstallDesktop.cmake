# Runs at install time (install(SCRIPT)): writes the desktop entry from VS_DESKTOP_TEMPLATE
# into VS_DESKTOP_FILE under the prefix, with the program's installed path in Exec and
# TryExec. The path is quoted as the freedesktop desktop-entry standard asks: inside the quotes a
# backslash is written as four, and '"', '`' and '$' each after two backslashes.
set(program "${CMAKE_INSTALL_PREFIX}/bin/VexoSorbel")
string(REPLACE "\\" "\\\\\\\\" quoted "${program}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\\\${c}" quoted "${quoted}")
endforeach()
file(READ "${VS_DESKTOP_TEMPLATE}" entry)
# TryExec is a plain string value (no quoting): only its own backslashes are escaped.
string(REPLACE "\\" "\\\\" plain "${program}")
string(REPLACE "TryExec=@VS_INSTALLED_PROGRAM@" "TryExec=${plain}" entry "${entry}")
string(REPLACE "@VS_INSTALLED_PROGRAM@" "\"${quoted}\"" entry "${entry}")
set(out "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VS_DESKTOP_FILE}")
message(STATUS "Installing: ${out}")
file(WRITE "${out}" "${entry}")
