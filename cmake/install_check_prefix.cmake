# Runs before anything is installed on Linux: the prefix must be one that a
# desktop entry can name, or the handler would be registered and never start.
#  - A relative prefix is made absolute (from the working folder), so that the
#    entry's Exec names the installed handler wherever the launcher runs.
#  - '%' would have to be written "%%" in Exec, which GLib's launcher does not
#    undo when it looks for the program, and a line break cannot be written.
#  - A backslash is an escape in desktop entries and in CMake's own paths.
#  - A desktop entry is UTF-8; GLib rejects one that is not.
#  - A ';' would split the manifest's list of installed files, and a ':' the
#    folders of XDG_DATA_DIRS and PATH.

# Whether text is well-formed UTF-8: no stray continuation byte, no overlong
# form, no surrogate, nothing above U+10FFFF.
function(bqw_is_utf8 text result)
  string(HEX "${text}" hex)
  string(LENGTH "${hex}" n)
  set(need 0)
  set(low 128)
  set(high 191)
  set(i 0)
  while(i LESS n)
    string(SUBSTRING "${hex}" ${i} 2 pair)
    math(EXPR b "0x${pair}")
    math(EXPR i "${i} + 2")
    if(need GREATER 0)
      if(b LESS low OR b GREATER high)
        set(${result} FALSE PARENT_SCOPE)
        return()
      endif()
      math(EXPR need "${need} - 1")
      set(low 128)
      set(high 191)
    elseif(b LESS 128)
    elseif(b GREATER_EQUAL 194 AND b LESS_EQUAL 223)
      set(need 1)
    elseif(b GREATER_EQUAL 224 AND b LESS_EQUAL 239)
      set(need 2)
      if(b EQUAL 224)
        set(low 160)
      elseif(b EQUAL 237)
        set(high 159)
      endif()
    elseif(b GREATER_EQUAL 240 AND b LESS_EQUAL 244)
      set(need 3)
      if(b EQUAL 240)
        set(low 144)
      elseif(b EQUAL 244)
        set(high 143)
      endif()
    else()
      set(${result} FALSE PARENT_SCOPE)
      return()
    endif()
  endwhile()
  if(need GREATER 0)
    set(${result} FALSE PARENT_SCOPE)
  else()
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()

# The default prefix: the installing user's ~/.local. Root gets root's, which
# is said, since a user who meant their own would otherwise not notice.
if(CMAKE_INSTALL_PREFIX STREQUAL "\$HOME/.local")
  if(NOT IS_ABSOLUTE "$ENV{HOME}")
    message(FATAL_ERROR "HOME is not set to a folder: name one with cmake --install <build> --prefix <dir>")
  endif()
  string(REGEX REPLACE "/+$" "" home "$ENV{HOME}")
  set(CMAKE_INSTALL_PREFIX "${home}/.local")
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(uid STREQUAL "0")
    message(NOTICE "Installing as root, for root alone, into ${CMAKE_INSTALL_PREFIX}. To install "
                   "for yourself, run cmake --install as yourself; for another folder, add "
                   "--prefix <dir>.")
  endif()
endif()
if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  get_filename_component(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  message(STATUS "Installing under ${CMAKE_INSTALL_PREFIX}")
endif()
if(CMAKE_INSTALL_PREFIX MATCHES "[%\r\n\\\\]")
  message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} holds a '%', a backslash or a line "
                      "break, which a desktop entry cannot name; install under another prefix.")
endif()
if(CMAKE_INSTALL_PREFIX MATCHES ":")
  message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} holds a ':', which separates the "
                      "folders of XDG_DATA_DIRS and PATH, so no line could add it there; install "
                      "under another prefix.")
endif()
if(CMAKE_INSTALL_PREFIX MATCHES ";")
  message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} holds a ';', which CMake's list of "
                      "installed files cannot hold; install under another prefix.")
endif()
bqw_is_utf8("${CMAKE_INSTALL_PREFIX}" utf8)
if(NOT utf8)
  message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} is not valid UTF-8, which a desktop "
                      "entry cannot name; install under another prefix.")
endif()

# The folders this installation creates, so that its uninstaller removes them
# again when they are left empty, and only them. install_linux.cmake adds them
# to the record that an earlier installation of the same prefix left.
set(staged_prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(bqw_created)
foreach(part "" /lib /lib/brindlequillworth /lib/brindlequillworth/templates /bin /share
             /share/applications /share/man /share/man/man1)
  if(NOT IS_DIRECTORY "${staged_prefix}${part}")
    list(APPEND bqw_created "${CMAKE_INSTALL_PREFIX}${part}")
  endif()
endforeach()
# The prefix's own parents, when they are new too.
get_filename_component(parent "${CMAKE_INSTALL_PREFIX}" DIRECTORY)
while(NOT IS_DIRECTORY "$ENV{DESTDIR}${parent}")
  list(APPEND bqw_created "${parent}")
  get_filename_component(parent "${parent}" DIRECTORY)
endwhile()
