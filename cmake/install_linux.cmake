# Finishes an installation in one folder, <prefix>/lib/brindlequillworth:
#  - link.txt from the chosen template, unless one is there already, so that
#    the user's choice survives an update;
#  - the desktop entry, naming the handler by its installed path;
#  - the preview and settings tools on <prefix>/bin, as links into the folder
#    (the tools find link.txt beside the file they really are);
#  - the uninstaller, uninstall.sh, and its record of what was installed and
#    which folders were created, install-record.txt, in the folder; another
#    installation into the same prefix adds to the record;
#  - in the build tree, where the last installation from it is, for the
#    build's uninstall target.
# Set before it runs: bqw_source (the source tree), bqw_build, bqw_template,
# and bqw_created (install_check_prefix.cmake).

set(folder "${CMAKE_INSTALL_PREFIX}/lib/brindlequillworth")
set(staged "$ENV{DESTDIR}${folder}")

if(EXISTS "${staged}/link.txt")
  message(STATUS "Kept: ${staged}/link.txt")
else()
  message(STATUS "Installing: ${staged}/link.txt (${bqw_template})")
  file(COPY_FILE "${staged}/templates/${bqw_template}.txt" "${staged}/link.txt")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${staged}/link.txt")

# The Exec value: a plain path stays bare, which every launcher reads; one with
# a space or a reserved character is quoted and escaped as desktop entries
# require, then the string value's own backslashes double. (A '%' or a line
# break was refused before anything was installed.)
set(exec "${folder}/brindlequillworth")
if(exec MATCHES "[ \t\"'\\\\<>~|&;$*?#()`]")
  foreach(c "\\" "\"" "`" "$")
    string(REPLACE "${c}" "\\${c}" exec "${exec}")
  endforeach()
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" desktop_exec "${exec}")
set(desktop "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/brindlequillworth.desktop")
message(STATUS "Installing: ${desktop}")
configure_file("${bqw_source}/app/brindlequillworth.desktop.in" "${desktop}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${desktop}")

set(bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
file(MAKE_DIRECTORY "${bin}")
foreach(tool brindlequillworth-preview brindlequillworth-settings)
  message(STATUS "Installing: ${bin}/${tool}")
  file(REMOVE "${bin}/${tool}")
  file(CREATE_LINK "../lib/brindlequillworth/${tool}" "${bin}/${tool}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${bin}/${tool}")
endforeach()

# A desktop entry counts only in a folder the desktop reads: applications/
# under $XDG_DATA_HOME (default ~/.local/share) or under a folder of
# $XDG_DATA_DIRS (default /usr/local/share:/usr/share). Elsewhere xdg-mime
# takes the default without complaint and xdg-open never finds it.
set(share "${CMAKE_INSTALL_PREFIX}/share")
set(data_home "$ENV{XDG_DATA_HOME}")
if(NOT IS_ABSOLUTE "${data_home}")
  set(data_home "$ENV{HOME}/.local/share")
endif()
set(data_dirs "$ENV{XDG_DATA_DIRS}")
if(data_dirs STREQUAL "")
  set(data_dirs "/usr/local/share:/usr/share")
endif()
set(read_by_desktop FALSE)
string(REPLACE ":" ";" data_folders "${data_home}:${data_dirs}")
foreach(f IN LISTS data_folders)
  string(REGEX REPLACE "/+$" "" f "${f}")
  if(f STREQUAL share)
    set(read_by_desktop TRUE)
  endif()
endforeach()
# A folder as one word for sh: in single quotes, a quote inside as '\''. The
# lines below are pasted into ~/.profile, so no prefix may make them run code.
function(bqw_sh_quote text result)
  string(REPLACE "'" "'\\''" quoted "${text}")
  set(${result} "'${quoted}'" PARENT_SCOPE)
endfunction()
if(NOT read_by_desktop)
  bqw_sh_quote("${share}" quoted_share)
  message(WARNING "${share} is neither XDG_DATA_HOME nor a folder of XDG_DATA_DIRS, so the "
                  "desktop does not see ${share}/applications/brindlequillworth.desktop: mail "
                  "links will not reach Brindlequillworth. Add this line to ~/.profile and log "
                  "in again:\n  export XDG_DATA_DIRS=${quoted_share}:\"\${XDG_DATA_DIRS:-/usr/local/share:/usr/share}\"")
endif()

# The preview tool is found by name only where <prefix>/bin is on PATH.
set(on_path FALSE)
string(REPLACE ":" ";" path_folders "$ENV{PATH}")
foreach(f IN LISTS path_folders)
  string(REGEX REPLACE "/+$" "" f "${f}")
  if(f STREQUAL "${CMAKE_INSTALL_PREFIX}/bin")
    set(on_path TRUE)
  endif()
endforeach()
if(NOT on_path)
  set(bin "${CMAKE_INSTALL_PREFIX}/bin")
  bqw_sh_quote("${bin}" quoted_bin)
  set(line "add this line to ~/.profile and log in again:\n  export PATH=${quoted_bin}:\"\$PATH\"\n")
  string(REGEX REPLACE "/+$" "" home "$ENV{HOME}")
  if(bin STREQUAL "${home}/.local/bin")
    # Debian's ~/.profile adds ~/.local/bin when it exists at login.
    set(line "log in again (Debian's ~/.profile adds ~/.local/bin once it exists), or ${line}")
  endif()
  message(NOTICE "Note: ${bin} is not on your PATH, so run the tools as "
                 "${bin}/brindlequillworth-settings and ${bin}/brindlequillworth-preview. Clicked "
                 "links do not need them. To find them by name, ${line}")
endif()

# The uninstaller, then the record, the uninstaller and the record among its
# files. Paths are the installed ones, without DESTDIR.
file(INSTALL "${bqw_source}/cmake/uninstall_linux.sh" DESTINATION "${folder}" TYPE PROGRAM
     RENAME uninstall.sh)
set(record "${staged}/install-record.txt")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${record}")
set(files)
foreach(f IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  string(LENGTH "$ENV{DESTDIR}" n)
  string(SUBSTRING "${f}" ${n} -1 f)
  list(APPEND files "${f}")
endforeach()
set(folders ${bqw_created})
if(EXISTS "${record}")
  file(STRINGS "${record}" previous ENCODING UTF-8)
  foreach(line IN LISTS previous)
    if(line MATCHES "^file (.*)$")
      list(APPEND files "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^folder (.*)$")
      list(APPEND folders "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES files)
list(REMOVE_DUPLICATES folders)
set(lines "# What Brindlequillworth's installation into ${CMAKE_INSTALL_PREFIX} put in place, for uninstall.sh.\n")
foreach(f IN LISTS files)
  string(APPEND lines "file ${f}\n")
endforeach()
foreach(f IN LISTS folders)
  string(APPEND lines "folder ${f}\n")
endforeach()
message(STATUS "Installing: ${record}")
file(WRITE "${record}" "${lines}")
file(WRITE "${bqw_build}/install_location.txt" "${folder}\n")
bqw_sh_quote("${folder}/uninstall.sh" quoted_uninstall)
message(NOTICE "To uninstall: sh ${quoted_uninstall}")
