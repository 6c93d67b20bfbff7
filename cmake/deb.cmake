# The Debian package: `cmake --build <build> --target package` writes
# <build>/brindlequillworth_<version>_amd64.deb. It holds the programs
# component (the programs, templates and manual pages) under /usr and the deb
# component below, and none of the per-user installation's steps. No
# maintainer script runs: the desktop entry is announced by dpkg's triggers,
# and nobody's mail-link default is changed.
#
# /etc/brindlequillworth/link.txt is the installation's default template, a
# conffile; the handler finds it as link.txt beside itself, through a link.
# Each user's own choice is in their config folder and never in the package.

set(deb_dir ${PROJECT_BINARY_DIR}/deb)
set(lib_dir /usr/lib/brindlequillworth)

# The desktop entry, naming the handler where the package puts it.
set(desktop_exec ${lib_dir}/brindlequillworth)
configure_file(${PROJECT_SOURCE_DIR}/app/brindlequillworth.desktop.in
               ${deb_dir}/brindlequillworth.desktop @ONLY)
install(FILES ${deb_dir}/brindlequillworth.desktop DESTINATION share/applications
        COMPONENT deb EXCLUDE_FROM_ALL)

install(FILES ${PROJECT_SOURCE_DIR}/templates/${BQW_TEMPLATE}.txt DESTINATION /etc/brindlequillworth
        RENAME link.txt COMPONENT deb EXCLUDE_FROM_ALL)

# Links, made here and installed as links: link.txt beside the programs to
# the conffile (absolute, across top-level folders), and the two tools on
# /usr/bin (relative, within /usr).
file(CREATE_LINK /etc/brindlequillworth/link.txt ${deb_dir}/link.txt SYMBOLIC)
install(FILES ${deb_dir}/link.txt DESTINATION lib/brindlequillworth COMPONENT deb EXCLUDE_FROM_ALL)
foreach(tool brindlequillworth-preview brindlequillworth-settings)
  file(CREATE_LINK ../lib/brindlequillworth/${tool} ${deb_dir}/${tool} SYMBOLIC)
  install(FILES ${deb_dir}/${tool} DESTINATION bin COMPONENT deb EXCLUDE_FROM_ALL)
endforeach()

# The Debian changelog, from CHANGELOG.md: a "## <version> (<date>)" heading
# makes an entry, each "- " item a "  * " line. Its dates come from the
# headings, so the same sources give the same file.
set(BQW_MAINTAINER "The Brindlequillworth developers <developers@brindlequillworth.org>")
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md changes ENCODING UTF-8)
set(debian_changelog "")
set(trailer "")
foreach(line IN LISTS changes)
  if(line MATCHES "^## ([0-9.]+) \\(([0-9-]+)\\)$")
    set(version ${CMAKE_MATCH_1})
    execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_2} 12:00:00" OUTPUT_VARIABLE when
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND debian_changelog "${trailer}brindlequillworth (${version}) unstable; "
                                   "urgency=medium\n\n")
    set(trailer "\n -- ${BQW_MAINTAINER}  ${when}\n\n")
  elseif(line MATCHES "^- (.*)$")
    string(APPEND debian_changelog "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)$" AND NOT trailer STREQUAL "")
    string(APPEND debian_changelog "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
string(APPEND debian_changelog "${trailer}")
if(NOT debian_changelog MATCHES "^brindlequillworth \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "CHANGELOG.md: the first entry must be ${PROJECT_VERSION}")
endif()
file(WRITE ${deb_dir}/changelog "${debian_changelog}")
add_custom_command(OUTPUT ${deb_dir}/changelog.gz
  COMMAND ${GZIP} -9nf -k changelog
  DEPENDS ${deb_dir}/changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  WORKING_DIRECTORY ${deb_dir} VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${deb_dir}/changelog.gz)
install(FILES ${deb_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/installer/debian/copyright
        DESTINATION share/doc/brindlequillworth COMPONENT deb EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/installer/debian/lintian-overrides
        DESTINATION share/lintian/overrides RENAME brindlequillworth
        COMPONENT deb EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brindlequillworth)
set(CPACK_PACKAGE_VENDOR "The Brindlequillworth developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL programs deb)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BQW_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS xdg-utils)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libnotify-bin)
# A synopsis, then a paragraph; CPack indents the paragraph's lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "opens mailto links in the compose page of your web mail
Brindlequillworth is a small handler for mailto links. Click a mail link and
your browser shows the compose page of Gmail, Outlook.com, Proton Mail or
another web mail service, with the recipient, subject, body, cc and bcc
already filled in. Each user chooses their own service and account with
brindlequillworth-settings; the installation's default is in
/etc/brindlequillworth/link.txt.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/installer/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
# CPack dates the package's files from SOURCE_DATE_EPOCH in its own
# environment only: the script it reads before packing sets it there.
set(deb_config ${deb_dir}/cpack_config.cmake)
file(WRITE ${deb_config} "set(ENV{SOURCE_DATE_EPOCH} ${BQW_SOURCE_DATE_EPOCH})\n")
set(CPACK_PROJECT_CONFIG_FILE ${deb_config})
include(CPack)
