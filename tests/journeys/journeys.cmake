# A user's journeys through the real launcher window (test_journeys.py): each
# test method its own ctest entry, labelled journey, registered like the demo
# project's Python tests. Each starts an X server of its own, so they need no
# display from the test command; they skip themselves without Xvfb, xdotool
# or zenity. Not in cross builds, and not in the sanitizer builds: there they
# would only repeat, slower, what the window tests already check.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND NOT CMAKE_CROSSCOMPILING AND NOT KVR_SANITIZE AND NOT KVR_TSAN)
  set(journey_tests "${CMAKE_CURRENT_LIST_DIR}/test_journeys.py")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${journey_tests}")
  file(STRINGS "${journey_tests}" journey_lines REGEX "^class [A-Za-z]+Test\\(|^    def test_")
  set(journey_class "")
  foreach(line IN LISTS journey_lines)
    if(line MATCHES "^class ([A-Za-z]+Test)\\(")
      set(journey_class "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    def (test_[A-Za-z0-9_]+)" AND journey_class)
      set(name "${journey_class}.${CMAKE_MATCH_1}")
      add_test(NAME journeys.${name}
        COMMAND Python3::Interpreter "${journey_tests}" -v ${name})
      set_tests_properties(journeys.${name} PROPERTIES
        LABELS journey
        TIMEOUT 600
        ENVIRONMENT "KVR_SOURCE_DIR=${PROJECT_SOURCE_DIR};KVR_LAUNCHER_EXE=$<TARGET_FILE:kvr-collection>;PYTHONDONTWRITEBYTECODE=1")
      if(journey_class STREQUAL "ReleaseFirstStartTest")
        # The archive comes from release.package (tests/release/release.cmake).
        set_tests_properties(journeys.${name} PROPERTIES
          FIXTURES_REQUIRED kvr_release_archive
          ENVIRONMENT "KVR_SOURCE_DIR=${PROJECT_SOURCE_DIR};KVR_LAUNCHER_EXE=$<TARGET_FILE:kvr-collection>;PYTHONDONTWRITEBYTECODE=1;KVR_RELEASE_ARCHIVE=${CMAKE_BINARY_DIR}/release-test/kvr-collection-${PROJECT_VERSION}-linux-x86_64.tar.gz")
      endif()
    endif()
  endforeach()
endif()
