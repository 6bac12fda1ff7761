# Installing like a Linux program: the binary, its manual page, a menu entry with
# icons and the documentation; and the Debian package of all that (scripts/package.sh).
include(GNUInstallDirs)

# The day this version was made: the changelog's entry and the manual page's footer.
set(release_date 2026-12-22)
execute_process(COMMAND date -u -R -d ${release_date}
                OUTPUT_VARIABLE release_date_rfc2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE date_failed)
if(date_failed)
  message(FATAL_ERROR "date could not write ${release_date} for the changelog")
endif()

set(menu_dir ${CMAKE_INSTALL_LIBEXECDIR}/${PROJECT_NAME})

set(dist ${PROJECT_SOURCE_DIR}/dist)
set(dist_out ${PROJECT_BINARY_DIR}/dist)
configure_file(${dist}/populationsdynamik.1.in ${dist_out}/populationsdynamik.1 @ONLY)
configure_file(${dist}/changelog.in ${dist_out}/changelog @ONLY)

# Debian wants both compressed with -9 and without a timestamp in the gzip header.
foreach(name populationsdynamik.1 changelog)
  add_custom_command(OUTPUT ${dist_out}/${name}.gz
    COMMAND gzip -9nkf ${dist_out}/${name}
    DEPENDS ${dist_out}/${name}
    VERBATIM)
endforeach()
add_custom_target(dist_files ALL DEPENDS ${dist_out}/populationsdynamik.1.gz ${dist_out}/changelog.gz)

install(TARGETS populationsdynamik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${dist_out}/populationsdynamik.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The menu's command and entry name full paths under the prefix installed to: written
# when installing.
install(CODE "set(name ${PROJECT_NAME})
  set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  set(menu_dir \"${menu_dir}\")
  set(dist \"${dist}\")
  set(dist_out \"${dist_out}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/entries.cmake\")")
install(PROGRAMS ${dist_out}/menu DESTINATION ${menu_dir})
install(FILES ${dist_out}/populationsdynamik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 256)
  install(FILES ${dist}/icons/${size}x${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${PROJECT_NAME}.png)
endforeach()
install(FILES ${dist_out}/changelog.gz ${dist}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The icons are the program's own drawing: the tool remakes them (scripts/icons.sh),
# and the tests hold the committed ones to what it draws now.
if(POPULATIONSDYNAMIK_TESTS)
  add_subdirectory(dist/icons)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "populationsdynamik maintainers <maintainers@populationsdynamik.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "explorer for a discrete two-species population model")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${dist}/description)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Directories as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
