# Every dependency is a Debian package installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(GTest REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)

# Debian builds cpp-httplib as a library with OpenSSL, zlib and brotli support; its types depend
# on those switches, so users must compile with the same definitions and link the library.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
add_library(httplib_headers INTERFACE)
target_link_libraries(httplib_headers INTERFACE PkgConfig::CPP_HTTPLIB Threads::Threads OpenSSL::SSL OpenSSL::Crypto)

# The same headers for tolva, whose one user of the library, the browser sign-in's loopback
# receiver, opens it when a sign-in starts: loaded at start, it and the TLS and compression
# libraries behind it (and their initialisation) cost every command, most of which never sign in.
include(${CMAKE_CURRENT_LIST_DIR}/OnDemand.cmake)
tolva_on_demand_library(httplib_calls
  LIBRARY ${CPP_HTTPLIB_LINK_LIBRARIES}
  PURPOSE "the browser sign-in"
  HINT "Install the package that provides it (on Debian: libcpp-httplib0.11), or sign in with: tolva login --no-launch-browser"
  SYMBOLS_FILE ${CMAKE_CURRENT_LIST_DIR}/on_demand/httplib.symbols)
add_library(httplib_on_demand INTERFACE)
target_include_directories(httplib_on_demand INTERFACE ${CPP_HTTPLIB_INCLUDE_DIRS})
target_compile_options(httplib_on_demand INTERFACE ${CPP_HTTPLIB_CFLAGS_OTHER})
target_link_libraries(httplib_on_demand INTERFACE httplib_calls Threads::Threads)
find_package(ZLIB REQUIRED)
