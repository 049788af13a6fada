# Every dependency is a Debian package installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/OnDemand.cmake)
# Searched anew at every configuration: TOLVA_LEAN_START changes which file it names.
foreach(found ZLIB_LIBRARY ZLIB_LIBRARY_RELEASE ZLIB_LIBRARY_DEBUG)
  unset(${found} CACHE)
endforeach()
if(TOLVA_LEAN_START)
  # The static archive (see TOLVA_LEAN_START in CMakeLists.txt).
  set(ZLIB_USE_STATIC_LIBS TRUE)
endif()
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(CURL REQUIRED)
# libcrypto is defined here, so that FindOpenSSL leaves it alone. tolva uses six of its
# functions, for sign-in, updates and temporary file names; an executable with the property
# TOLVA_CRYPTO_ON_DEMAND opens it on the first call instead of at start, which spares every
# other command the library's relocations (or, linked statically, some 330 KB of tables to
# relocate in a position-independent executable).
add_library(OpenSSL::Crypto INTERFACE IMPORTED)
find_package(OpenSSL REQUIRED)
tolva_on_demand_library(crypto_calls
  LIBRARY ${OPENSSL_CRYPTO_LIBRARY}
  PURPOSE "tolva's random numbers and checksums"
  HINT "Install the package that provides it (on Debian: libssl3)."
  SYMBOLS_FILE ${CMAKE_CURRENT_LIST_DIR}/on_demand/crypto.symbols)
set(crypto_on_demand "$<BOOL:$<TARGET_PROPERTY:TOLVA_CRYPTO_ON_DEMAND>>")
set_target_properties(OpenSSL::Crypto PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${OPENSSL_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES
    "$<${crypto_on_demand}:crypto_calls>;$<$<NOT:${crypto_on_demand}>:${OPENSSL_CRYPTO_LIBRARY}>;${CMAKE_DL_LIBS};Threads::Threads")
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

if(TOLVA_LEAN_START)
  # fmt has no static archive, and its shared library would bring the shared C++ runtime back:
  # use it as headers only. The library stays on the link line, where --as-needed drops it.
  set_property(TARGET fmt::fmt PROPERTY INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)

  # tolva_static_archives(<target> ARCHIVES <file>... [LIBS <library>...]): links the users of
  # <target> against the static archives (and what they need) instead of the shared library.
  function(tolva_static_archives target)
    cmake_parse_arguments(ARG "" "" "ARCHIVES;LIBS" ${ARGN})
    set(paths "")
    foreach(archive IN LISTS ARG_ARCHIVES)
      find_library(path NAMES ${archive} NO_CACHE REQUIRED)
      list(APPEND paths ${path})
      unset(path)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES ${paths} ${ARG_LIBS})
    else()
      # An imported shared library of a CMake package: every configuration names the archive.
      get_target_property(configs ${target} IMPORTED_CONFIGURATIONS)
      foreach(config IN LISTS configs)
        set_property(TARGET ${target} PROPERTY IMPORTED_LOCATION_${config} ${paths})
        set_property(TARGET ${target} PROPERTY IMPORTED_SONAME_${config})
      endforeach()
      set_property(TARGET ${target} PROPERTY IMPORTED_LOCATION ${paths})
      set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${ARG_LIBS})
    endif()
  endfunction()
  tolva_static_archives(yaml-cpp ARCHIVES libyaml-cpp.a)
  tolva_static_archives(PkgConfig::UTF8PROC ARCHIVES libutf8proc.a)
  tolva_static_archives(PkgConfig::CMARK_GFM ARCHIVES libcmark-gfm-extensions.a libcmark-gfm.a)
  tolva_static_archives(PkgConfig::RE2 ARCHIVES libre2.a LIBS Threads::Threads)
  tolva_static_archives(PkgConfig::LIBPNG ARCHIVES libpng16.a LIBS ZLIB::ZLIB m)
endif()
