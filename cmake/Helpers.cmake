# tolva_library(<name> SOURCES ... DEPS ...): one static library per source folder.
# Headers are included as "base/context.h", "flow/model.h", ... from src/.
function(tolva_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  # Folders are added bottom-up, so a project library that does not exist yet belongs to a
  # higher layer (or to none): using it would turn the layer order upside down.
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^tolva_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "${name} depends on ${dep}, which is not a lower layer. "
                          "The folders of src/ may only use folders listed before them in TOLVA_SOURCE_DIRS.")
    endif()
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tolva_test(<name> SOURCES ... DEPS ...): one GoogleTest binary, its tests registered with ctest.
function(tolva_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
