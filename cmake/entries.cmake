# Run when installing: the menu's command names the program, and the menu entry the
# command, by their full paths under the prefix installed to (one given to
# cmake --install included, a staging DESTDIR not). Expects name, bindir, menu_dir,
# dist and dist_out from the install rule that includes it.
set(program "${CMAKE_INSTALL_PREFIX}/${bindir}/${name}")
set(command "${CMAKE_INSTALL_PREFIX}/${menu_dir}/menu")

# For sh, in single quotes, where only a single quote needs a way out.
string(REPLACE "'" "'\\''" program_in_sh "${program}")
set(program_in_sh "'${program_in_sh}'")

# For the entry's Exec key, as freedesktop.org's desktop entries have it: an argument
# with a reserved character goes in double quotes, inside which ", `, $ and \ take a
# backslash; a literal % is %%; and then the value escapes its own backslashes and
# control characters once more.
set(exec "${command}")
if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\n" "\\n" exec "${exec}")
string(REPLACE "\t" "\\t" exec "${exec}")
string(REPLACE "\r" "\\r" exec "${exec}")

configure_file("${dist}/menu.in" "${dist_out}/menu" @ONLY)
configure_file("${dist}/populationsdynamik.desktop.in" "${dist_out}/populationsdynamik.desktop" @ONLY)
