# Update settings fixed when the program is built: the manifest address and the
# public key that update packages must be signed with. Both are checked here so
# that a build never carries an address or key the updater would refuse.
#
# The defaults point at a reserved host that never resolves and at a key whose
# secret half is kept by nobody, so a build without real settings finds no
# update and can install none.
set(VESTRANO_UPDATE_ENDPOINT "https://updates.vestrano.invalid/latest/latest.json"
    CACHE STRING "Address of the update manifest (https, path /latest/latest.json)")
set(VESTRANO_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjZERkQwMTVCNEIxRjI4ClJXUW9IMHRiQWYxdEFrYlFLMGlVM3hGNGNDdXRHT3UzRis3b2ZldTh1ZUNXbVB2aStBMzBsUCtJCg=="
    CACHE STRING "Base64 of the minisign public-key file that update packages are signed with")

if(NOT VESTRANO_UPDATE_ENDPOINT MATCHES "^https://[^/@?# \\\\]+/latest/latest\\.json$")
  message(FATAL_ERROR "VESTRANO_UPDATE_ENDPOINT must be an https address whose path is exactly "
                      "/latest/latest.json, with no user, query or fragment: '${VESTRANO_UPDATE_ENDPOINT}'")
endif()

if(NOT VESTRANO_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=*$")
  message(FATAL_ERROR "VESTRANO_UPDATE_PUBKEY must be the base64 of a minisign public-key file")
endif()
set(_vestrano_key_file ${CMAKE_CURRENT_BINARY_DIR}/update-pubkey.b64)
file(WRITE ${_vestrano_key_file} "${VESTRANO_UPDATE_PUBKEY}")
execute_process(COMMAND base64 -d ${_vestrano_key_file}
                OUTPUT_VARIABLE _vestrano_key_text RESULT_VARIABLE _vestrano_key_status ERROR_QUIET)
if(NOT _vestrano_key_status EQUAL 0
   OR NOT _vestrano_key_text MATCHES "^untrusted comment: [^\n]*\nRW[A-Za-z0-9+/][A-Za-z0-9+/]+\n?$")
  message(FATAL_ERROR "VESTRANO_UPDATE_PUBKEY does not decode to a minisign Ed25519 public-key file")
endif()
string(REGEX REPLACE "^untrusted comment: [^\n]*\n(RW[A-Za-z0-9+/]+)\n?$" "\\1" _vestrano_key_line "${_vestrano_key_text}")
string(LENGTH "${_vestrano_key_line}" _vestrano_key_line_length)
if(NOT _vestrano_key_line_length EQUAL 56)
  message(FATAL_ERROR "VESTRANO_UPDATE_PUBKEY does not hold a 32-byte Ed25519 key with its id")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/app/updater/build_settings.h @ONLY)
target_include_directories(vestrano_app PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)

find_package(PkgConfig REQUIRED)
pkg_check_modules(VESTRANO_UPDATER_LIBS REQUIRED IMPORTED_TARGET libcurl libsodium libarchive)
target_link_libraries(vestrano_app PUBLIC PkgConfig::VESTRANO_UPDATER_LIBS)
# The running version is the program's one version constant.
target_link_libraries(vestrano_app PUBLIC vestrano_version)
