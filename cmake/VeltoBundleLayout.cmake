# The build tree mirrors the installed layout: programs in bin/, resources in
# share/velto/ (the information property list and the Fonts folder, which is
# empty: the built-in faces come from the Debian font packages).

set(VELTO_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(VELTO_RESOURCE_DIRECTORY ${CMAKE_BINARY_DIR}/share/velto)
file(MAKE_DIRECTORY ${VELTO_RUNTIME_OUTPUT_DIRECTORY} ${VELTO_RESOURCE_DIRECTORY}/Fonts)
# Feedback build constants, empty by default; the token is never committed.
set(VELTO_FEEDBACK_RELAY_URL "" CACHE STRING "The product's feedback relay endpoint")
set(VELTO_FEEDBACK_RELAY_TOKEN "" CACHE STRING "The feedback relay's bearer token")
set(VELTO_FEEDBACK_RECIPIENT "" CACHE STRING "The address feedback mail is composed to")
configure_file(${PROJECT_SOURCE_DIR}/platform/resources/Info.plist.in
  ${VELTO_RESOURCE_DIRECTORY}/Info.plist @ONLY)

include(GNUInstallDirs)
install(FILES ${VELTO_RESOURCE_DIRECTORY}/Info.plist DESTINATION ${CMAKE_INSTALL_DATADIR}/velto)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/velto/Fonts)
