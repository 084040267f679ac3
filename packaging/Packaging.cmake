# Installation and the Debian package.
include(GNUInstallDirs)

set(PST_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/mv215pst)
foreach(program IN ITEMS mv215pst mv215pst-cli mv215pst-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
foreach(file IN LISTS PST_SHIPPED_FILES)
  install(FILES ${PROJECT_SOURCE_DIR}/res/${file} DESTINATION ${PST_SHARE_DIR})
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/manual/ DESTINATION ${PST_SHARE_DIR}/manual)
install(FILES ${CMAKE_BINARY_DIR}/manual/errors.html DESTINATION ${PST_SHARE_DIR}/manual)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/mv215pst.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/mv215pst.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Debian 12 merges /lib into /usr/lib, where udev reads packaged rules.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/70-mv215pst.rules DESTINATION lib/udev/rules.d)

# The error page of the manual: every numbered text, from the shipped text tables.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/manual/errors.html
  COMMAND ${CMAKE_COMMAND} -DID_FILE=${PROJECT_SOURCE_DIR}/res/ResoueID.dat
          -DTEXT_FILE=${PROJECT_SOURCE_DIR}/res/Resouce.dat
          -DOUT=${CMAKE_BINARY_DIR}/manual/errors.html
          -P ${CMAKE_CURRENT_LIST_DIR}/ErrorPage.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/res/ResoueID.dat ${PROJECT_SOURCE_DIR}/res/Resouce.dat
          ${CMAKE_CURRENT_LIST_DIR}/ErrorPage.cmake)
add_custom_target(pst_error_page ALL DEPENDS ${CMAKE_BINARY_DIR}/manual/errors.html)
# The checkout carries a copy, so that the manual's link works without a build; it must say
# what the text tables say (after a change: cp build/manual/errors.html docs/manual/).
if(PST_BUILD_TESTS)
  add_test(NAME ManualCodesPageIsCurrent
           COMMAND ${CMAKE_COMMAND} -E compare_files ${CMAKE_BINARY_DIR}/manual/errors.html
                   ${PROJECT_SOURCE_DIR}/docs/manual/errors.html)
  set_tests_properties(ManualCodesPageIsCurrent PROPERTIES LABELS packaging)
endif()

# The bash completion, printed by the command line from its own command definitions.
if(TARGET mv215pst-cli)
  set(completion ${CMAKE_BINARY_DIR}/completion/mv215pst-cli)
  add_custom_command(
    OUTPUT ${completion}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completion
    COMMAND $<TARGET_FILE:mv215pst-cli> completion bash > ${completion}
    DEPENDS mv215pst-cli)
  add_custom_target(pst_bash_completion ALL DEPENDS ${completion})
  install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# Man pages from the programs' own --help, when help2man is there.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(man_pages)
  set(pst_man_name_mv215pst-cli "service and firmware download for CDMA terminals, from a shell")
  set(pst_man_name_mv215pst-sim "virtual CDMA terminal on a pseudo-terminal")
  set(pst_man_name_mv215pst "desktop service and firmware-download tool for CDMA terminals")
  foreach(program IN ITEMS mv215pst-cli mv215pst-sim mv215pst)
    if(TARGET ${program})
      set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
      add_custom_command(
        OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}>
                "-DNAME=${pst_man_name_${program}}" -DVERSION=${PROJECT_VERSION} -DOUT=${page}
                -DEXTRA=${CMAKE_CURRENT_LIST_DIR}/man/${program}.h2m
                -P ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
        DEPENDS ${program} ${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake
                ${CMAKE_CURRENT_LIST_DIR}/man/${program}.h2m)
      list(APPEND man_pages ${page})
      install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  add_custom_target(pst_man_pages ALL DEPENDS ${man_pages})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mv215pst)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "MV215 PST developers <pst@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Service and firmware-download tool for CDMA fixed-wireless terminals and data cards")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# The package, unpacked into a scratch root, runs from there.
if(PST_BUILD_TESTS AND TARGET mv215pst-cli)
  add_test(NAME PackageUnpacksAndRuns
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/test-deb ${CMAKE_BINARY_DIR})
  set_tests_properties(PackageUnpacksAndRuns PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE
                                                         LABELS packaging)
  # The packaged desktop runs Qt, which the thread sanitizer sees as the desktop's tests do.
  if(PST_SANITIZE STREQUAL "thread")
    set_tests_properties(PackageUnpacksAndRuns PROPERTIES ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/ui/tsan-qt.supp;PST_THREAD_SANITIZER=1")
  endif()
endif()
