# Runs before anything is installed on Linux: the prefix must be one that a
# desktop entry can name, or the handler would be registered and never start.
#  - A relative prefix is made absolute (from the working folder), so that the
#    entry's Exec names the installed handler wherever the launcher runs.
#  - '%' would have to be written "%%" in Exec, which GLib's launcher does not
#    undo when it looks for the program, and a line break cannot be written.
#  - A backslash is an escape in desktop entries and in CMake's own paths.
#  - A desktop entry is UTF-8; GLib rejects one that is not.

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

if(NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
  get_filename_component(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  message(STATUS "Installing under ${CMAKE_INSTALL_PREFIX}")
endif()
if(CMAKE_INSTALL_PREFIX MATCHES "[%\r\n\\\\]")
  message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} holds a '%', a backslash or a line "
                      "break, which a desktop entry cannot name; install under another prefix.")
endif()
bqw_is_utf8("${CMAKE_INSTALL_PREFIX}" utf8)
if(NOT utf8)
  message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} is not valid UTF-8, which a desktop "
                      "entry cannot name; install under another prefix.")
endif()
