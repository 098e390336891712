# What `cmake --install` puts in place and the Debian package CPack makes of
# it (`cpack -G DEB` in a Release build; scripts/package.sh does both).
include(GNUInstallDirs)

install(TARGETS parlance parlance-console RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages name the release; installed compressed, as Debian's
# policy asks. gzip -n leaves out the name and time, so a rebuild gives the
# same bytes.
set(generated ${CMAKE_BINARY_DIR}/packaging)
function(parlance_gzip in out)
  add_custom_command(OUTPUT ${out} COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${in} ${out}
    DEPENDS ${in} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY PARLANCE_COMPRESSED ${out})
endfunction()
foreach(page parlance parlance-console)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.1 ${generated}/${page}.1 @ONLY)
  parlance_gzip(${generated}/${page}.1 ${generated}/${page}.1.gz)
  install(FILES ${generated}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The changelog's newest entry is this release: a new version needs its
# entry first.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog newest LIMIT_COUNT 1)
set(PARLANCE_PACKAGE_RELEASE 1)
if(NOT newest MATCHES "^parlance \\(${PARLANCE_VERSION}-${PARLANCE_PACKAGE_RELEASE}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${newest}\", not the entry of "
    "parlance ${PARLANCE_VERSION}-${PARLANCE_PACKAGE_RELEASE}: add one")
endif()
parlance_gzip(${CMAKE_CURRENT_LIST_DIR}/changelog ${generated}/changelog.Debian.gz)
get_property(compressed GLOBAL PROPERTY PARLANCE_COMPRESSED)
add_custom_target(parlance_compressed ALL DEPENDS ${compressed})

set(docdir ${CMAKE_INSTALL_DATADIR}/doc/parlance)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/copyright
  ${generated}/changelog.Debian.gz DESTINATION ${docdir})
# A tune that rings long enough to answer, and a configuration of the
# defaults with three page cycles, for a sysop to copy into a door's folder.
install(FILES ${CMAKE_SOURCE_DIR}/samples/PAGE.RA ${CMAKE_SOURCE_DIR}/samples/PARLANCE.CFG
  DESTINATION ${CMAKE_INSTALL_DATADIR}/parlance)
if(PARLANCE_WEB_CONSOLE)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/parlance-console-web@.service
    DESTINATION lib/systemd/system)
endif()

# The package. CPack splits the programs' debug information off into
# parlance-dbgsym and strips the programs in the package itself.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlance)
set(CPACK_PACKAGE_VERSION ${PARLANCE_VERSION})
set(CPACK_PACKAGE_CONTACT "The Parlance developers <parlance@parlance.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sysop paging and chat door for bulletin board systems")
set(CPACK_PACKAGE_DESCRIPTION "\
Parlance is a door a BBS runs while a caller is on line. It checks the
paging hours, asks the caller why they want to chat, pages the system
operator with a tune, and when the operator answers, the two chat, on a
split screen or line by line, with hot keys, a status line, a shell for the
operator, file sending and a usage log.
.
parlance-console reaches a running door's console from any terminal on the
machine, and, with its web console, from a browser.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PARLANCE_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
include(CPack)
