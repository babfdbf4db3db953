# DESCRIPTION: Installs the desktop entry with the absolute path of the installed
# command in Exec and TryExec, made from the prefix of this install (so a menu
# started before PATH holds the command's folder, as on the first login after a
# per-user install, still finds it). Run by `cmake --install` and by CPack with
# GEMLIFT_DESKTOP_TEMPLATE (the entry with @GEMLIFT_EXEC@ and
# @GEMLIFT_TRYEXEC@) and GEMLIFT_BINDIR (the command's folder under the prefix)
# set; DESTDIR is honoured like every other install rule.

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
set(command "${prefix}/${GEMLIFT_BINDIR}/gemlift")
string(REGEX REPLACE "/+" "/" command "${command}")
if(command MATCHES "[\r\n\t]")
  message(FATAL_ERROR "The install prefix holds a control character, which a desktop entry cannot name: ${prefix}")
endif()

# TryExec is a plain string: only the backslash is escaped.
string(REPLACE "\\" "\\\\" tryexec "${command}")

# Exec is a command line: a path of harmless characters goes as it is, any other
# in double quotes with ", `, $ and \ escaped; then the string level doubles
# every backslash and a literal % is written %%.
if(command MATCHES "^[A-Za-z0-9/._+,:@=-]+$")
  set(exec "${command}")
else()
  set(exec "${command}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
endif()

file(READ "${GEMLIFT_DESKTOP_TEMPLATE}" entry)
string(REPLACE "@GEMLIFT_EXEC@" "${exec}" entry "${entry}")
string(REPLACE "@GEMLIFT_TRYEXEC@" "${tryexec}" entry "${entry}")

get_filename_component(name "${GEMLIFT_DESKTOP_TEMPLATE}" NAME)
string(REGEX REPLACE "\\.in$" "" name "${name}")
set(destination "${prefix}/share/applications/${name}")
message(STATUS "Installing: $ENV{DESTDIR}${destination}")
file(MAKE_DIRECTORY "$ENV{DESTDIR}${prefix}/share/applications")
file(WRITE "$ENV{DESTDIR}${destination}" "${entry}")
file(CHMOD "$ENV{DESTDIR}${destination}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}")
