# The environment of every platform/ and desktop/ test: Qt offscreen, no
# D-Bus session, XDG folders and the temporary folder inside the build tree,
# and a fontconfig setup that sees only the pinned font packages' files (its
# cache goes to the XDG cache folder). No test reads the user's real settings
# or a font the machine happens to have.

set(VELTO_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
foreach(folder config data state cache tmp)
  file(MAKE_DIRECTORY ${VELTO_TEST_HOME}/${folder})
endforeach()

set(VELTO_DESKTOP_TEST_ENVIRONMENT
  QT_QPA_PLATFORM=offscreen
  DBUS_SESSION_BUS_ADDRESS=disabled:
  XDG_CONFIG_HOME=${VELTO_TEST_HOME}/config
  XDG_DATA_HOME=${VELTO_TEST_HOME}/data
  XDG_STATE_HOME=${VELTO_TEST_HOME}/state
  XDG_CACHE_HOME=${VELTO_TEST_HOME}/cache
  TMPDIR=${VELTO_TEST_HOME}/tmp
  FONTCONFIG_FILE=${PROJECT_SOURCE_DIR}/desktop/tests/fixtures/fonts.conf)
