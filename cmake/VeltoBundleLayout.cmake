# The build tree mirrors the installed layout: programs in bin/, helper
# programs in libexec/velto/, resources in share/velto/ (the information property list and the Fonts folder, which is
# empty: the built-in faces come from the Debian font packages).

set(VELTO_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(VELTO_HELPER_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/libexec/velto)
set(VELTO_RESOURCE_DIRECTORY ${CMAKE_BINARY_DIR}/share/velto)
file(MAKE_DIRECTORY ${VELTO_RUNTIME_OUTPUT_DIRECTORY} ${VELTO_HELPER_OUTPUT_DIRECTORY} ${VELTO_RESOURCE_DIRECTORY}/Fonts)
# Feedback build constants, empty by default; the token is never committed.
set(VELTO_FEEDBACK_RELAY_URL "" CACHE STRING "The product's feedback relay endpoint")
set(VELTO_HOMEPAGE_URL "https://velto.invalid/" CACHE STRING "The product's home page")
set(VELTO_FEEDBACK_RELAY_TOKEN "" CACHE STRING "The feedback relay's bearer token")
set(VELTO_FEEDBACK_RECIPIENT "" CACHE STRING "The address feedback mail is composed to")
# Update build constants, empty by default: an empty one leaves its key out,
# and a build without them has no updates. The private key is never committed.
set(VELTO_BUILD_NUMBER "" CACHE STRING "The numeric build number (CFBundleVersion)")
set(VELTO_UPDATE_MANIFEST_URL "" CACHE STRING "The HTTPS address of the update manifest")
set(VELTO_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 of the release key's 32 raw Ed25519 public key bytes")
set(VELTO_OPTIONAL_INFO_KEYS "")
foreach(entry CFBundleVersion:VELTO_BUILD_NUMBER VeltoUpdateManifestURL:VELTO_UPDATE_MANIFEST_URL
        VeltoUpdatePublicKey:VELTO_UPDATE_PUBLIC_KEY)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 key)
  list(GET entry 1 variable)
  if(NOT "${${variable}}" STREQUAL "")
    set(value "${${variable}}")
    string(REPLACE "&" "&amp;" value "${value}")
    string(REPLACE "<" "&lt;" value "${value}")
    string(REPLACE ">" "&gt;" value "${value}")
    string(APPEND VELTO_OPTIONAL_INFO_KEYS "\t<key>${key}</key>\n\t<string>${value}</string>\n")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/platform/resources/Info.plist.in
  ${VELTO_RESOURCE_DIRECTORY}/Info.plist @ONLY)

include(GNUInstallDirs)
install(FILES ${VELTO_RESOURCE_DIRECTORY}/Info.plist DESTINATION ${CMAKE_INSTALL_DATADIR}/velto)
install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/velto/Fonts)
