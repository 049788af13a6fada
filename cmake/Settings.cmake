# Deployment settings: compiled-in defaults, each overridable at run time by TOLVA_<NAME>.
# The defaults point at the local service, so a fresh build works end to end.
set(TOLVA_VERSION "v0.1.0" CACHE STRING "Version string (semantic version with a leading v)")
set(TOLVA_DEFAULT_API_URL "http://127.0.0.1:8765/v1/rindle" CACHE STRING "API base URL")
set(TOLVA_DEFAULT_WEB_URL "http://127.0.0.1:8765" CACHE STRING "Web base URL")
set(TOLVA_DEFAULT_DOCS_URL "http://127.0.0.1:8765/docs" CACHE STRING "Docs URL")
set(TOLVA_DEFAULT_CODE_HOST_URL "https://github.com/" CACHE STRING "Code-host base URL (trailing slash)")
set(TOLVA_DEFAULT_AUTHCODE_URL "http://127.0.0.1:8765/authcode.html" CACHE STRING "Manual-code redirect URL")
set(TOLVA_DEFAULT_OAUTH_CLIENT_ID "681255809395-k3c9r2tq8v1m7w4x6z0p5n2b8d4f6h1j.apps.halvicusercontent.com" CACHE STRING "OAuth client id")
set(TOLVA_DEFAULT_OAUTH_CLIENT_SECRET "HLVCSX-4eQ9mT2vR7xK1pL8wN3sD6fB0aZc" CACHE STRING "OAuth client secret")
set(TOLVA_DEFAULT_OAUTH_AUTH_URL "http://127.0.0.1:8765/o/oauth2/auth" CACHE STRING "OAuth authorization endpoint")
set(TOLVA_DEFAULT_OAUTH_TOKEN_URL "http://127.0.0.1:8765/o/oauth2/token" CACHE STRING "OAuth token endpoint")
set(TOLVA_DEFAULT_OAUTH_SCOPE "http://127.0.0.1:8765/auth/rindle" CACHE STRING "OAuth scope")
set(TOLVA_DEFAULT_UPDATE_URL "http://127.0.0.1:8765/tolva-cli/latest/metadata.yaml" CACHE STRING "Update-metadata URL; empty disables the check")
set(TOLVA_DEFAULT_COMIC_URL "http://127.0.0.1:8765/fun/comic" CACHE STRING "Random-comic endpoint")
set(TOLVA_DEFAULT_SPECIES_URL "http://127.0.0.1:8765/fun/species" CACHE STRING "Species-picture endpoint")
set(TOLVA_DEFAULT_ANIMATION_URL "http://127.0.0.1:8765/fun/animation" CACHE STRING "Animation endpoint")

configure_file(${PROJECT_SOURCE_DIR}/cmake/build_settings.h.in
  ${PROJECT_BINARY_DIR}/generated/base/build_settings.h @ONLY)

# The commit and build date come from a step of every build, so they follow new commits.
add_custom_target(tolva_build_info
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR} -DOUT=${PROJECT_BINARY_DIR}/generated/base/build_info.h
          -P ${PROJECT_SOURCE_DIR}/cmake/BuildInfo.cmake
  BYPRODUCTS ${PROJECT_BINARY_DIR}/generated/base/build_info.h
  COMMENT "Checking the commit for the version output")
