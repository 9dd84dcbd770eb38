# The Debian package, built by CPack from the install rules:
#   cmake --build <build> && cd <build> && cpack   ->  dorvella_1.0.0.2_amd64.deb
# Included from cmake/install.cmake.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "dorvella")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Dorvella developers")
set(CPACK_PACKAGE_CONTACT "The Dorvella developers <dorvella@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "media player that plays a list, then shuts down or restarts")
set(CPACK_PACKAGE_DESCRIPTION
    "Dorvella is a small desktop media player with one purpose: walk drives and
folders, click media files to build a playlist, let them play one after
another, and after the last one shut the computer down, restart it, or do
nothing.

It plays mp3, mp4 (H.264/AAC), wav, m4a, avi, mid (General MIDI through a
soundfont), au and snd files through GStreamer.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # dorvella_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})

# The shared libraries the executable links (Qt, GStreamer and the rest) come
# from dpkg-shlibdeps (dpkg-dev). What it cannot see is loaded at run time:
# Qt's platform plugins (only recommended by libqt6gui6, and without them the
# window cannot open), the GStreamer elements that demux and decode the eight
# formats (plugins-good also carries the PulseAudio output, which PipeWire's
# pulse server serves too), and the soundfont the MIDI synthesizer needs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav, timgm6mb-soundfont | fluid-soundfont-gm")
# xdg-open opens the help document with the desktop's PDF viewer; the ALSA
# output serves a desktop without a sound server.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, gstreamer1.0-alsa")

include(CPack)
