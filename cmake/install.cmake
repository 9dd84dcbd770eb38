# Install rules; the Debian package (debian/) is built from them.
#
# <prefix>/lib/dorvella/       the application folder: the executable, and a
#                              link Dorvella.pdf where the help launcher looks
#                              (beside the resolved executable)
# <prefix>/share/dorvella/     the help document itself, which is the same on
#                              every architecture
# <prefix>/bin/dorvella        a relative link to lib/dorvella/dorvella
# <prefix>/share/man/man1      the manual page dorvella.1
# <prefix>/share/applications  the desktop entry, <prefix>/share/metainfo the
# <prefix>/share/icons/hicolor AppStream data, and the icon at its sizes, all
#                              named after the application id.
#
# The desktop integration is freedesktop's; the Windows build ships its
# executable and help document by other means.
if(NOT UNIX OR APPLE)
  return()
endif()

include(GNUInstallDirs)

# Not CMAKE_INSTALL_LIBDIR: Debian's multiarch lib/x86_64-linux-gnu is for
# libraries, and the layout is fixed so that the link below stays right.
set(DORVELLA_APP_DIR "lib/dorvella")

set(dorvella_data ${PROJECT_SOURCE_DIR}/data)
set(dorvella_data_out ${PROJECT_BINARY_DIR}/data)

install(TARGETS dorvella RUNTIME DESTINATION ${DORVELLA_APP_DIR})

set(DORVELLA_DOC_DIR "${CMAKE_INSTALL_DATADIR}/dorvella")

# The links are made once in the build folder and installed as links, so that
# every staging (DESTDIR, debhelper) gets them and the install manifest lists them.
file(MAKE_DIRECTORY ${dorvella_data_out}/bin ${dorvella_data_out}/app)
file(CREATE_LINK ../${DORVELLA_APP_DIR}/dorvella ${dorvella_data_out}/bin/dorvella SYMBOLIC)
install(FILES ${dorvella_data_out}/bin/dorvella DESTINATION ${CMAKE_INSTALL_BINDIR})

if(TARGET dorvella_help_pdf)
  get_target_property(dorvella_help_pdf_file dorvella_help_pdf HELP_PDF)
  install(FILES ${dorvella_help_pdf_file} DESTINATION ${DORVELLA_DOC_DIR})
  file(CREATE_LINK ../../${DORVELLA_DOC_DIR}/Dorvella.pdf ${dorvella_data_out}/app/Dorvella.pdf
       SYMBOLIC)
  install(FILES ${dorvella_data_out}/app/Dorvella.pdf DESTINATION ${DORVELLA_APP_DIR})
else()
  message(WARNING "No help document target (dorvella_help_pdf): installing without Dorvella.pdf")
endif()

# The manual page names the project's version.
configure_file(${PROJECT_SOURCE_DIR}/docs/dorvella.1 ${dorvella_data_out}/dorvella.1 @ONLY)
install(FILES ${dorvella_data_out}/dorvella.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The metainfo's release date is the newest changelog entry's, the date the
# packages are stamped with (SOURCE_DATE_EPOCH), so that the two never differ.
set(dorvella_changelog ${PROJECT_SOURCE_DIR}/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dorvella_changelog})
file(STRINGS ${dorvella_changelog} dorvella_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT dorvella_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog: no date in its newest entry's trailer: ${dorvella_trailer}")
endif()
set(dorvella_day ${CMAKE_MATCH_1})
set(dorvella_year ${CMAKE_MATCH_3})
set(dorvella_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND dorvella_months ${CMAKE_MATCH_2} dorvella_month)
if(dorvella_month LESS 0)
  message(FATAL_ERROR "debian/changelog: no month ${CMAKE_MATCH_2}")
endif()
math(EXPR dorvella_month "${dorvella_month} + 1")
string(LENGTH "${dorvella_day}" dorvella_day_digits)
if(dorvella_day_digits EQUAL 1)
  set(dorvella_day 0${dorvella_day})
endif()
if(dorvella_month LESS 10)
  set(dorvella_month 0${dorvella_month})
endif()
set(DORVELLA_RELEASE_DATE ${dorvella_year}-${dorvella_month}-${dorvella_day})
# Where the project's pages are published, with docs/screenshots/ beside them.
set(DORVELLA_HOMEPAGE "https://example.org/dorvella")

configure_file(${dorvella_data}/dorvella.desktop.in
               ${dorvella_data_out}/${DORVELLA_APP_ID}.desktop @ONLY)
configure_file(${dorvella_data}/dorvella.metainfo.xml.in
               ${dorvella_data_out}/${DORVELLA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${dorvella_data_out}/${DORVELLA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dorvella_data_out}/${DORVELLA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Rendered by data/make_icons.sh: the small sizes from the scalable icon,
# the others from the window icon's drawing.
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${dorvella_data}/icons/dorvella-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${DORVELLA_APP_ID}.png)
endforeach()
install(FILES ${dorvella_data}/icons/dorvella.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${DORVELLA_APP_ID}.svg)

# The licence in Debian's machine-readable form, the one copy of it for both
# the package and a plain install.
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/dorvella)
