# Tests of the demo project folder: its scripts, the disc generator and the
# demo game, run through the system's Python 3 (they are Python scripts; the
# game is the kvr-demo-game target). Every test method is its own ctest entry,
# found by reading the test file, so that they run in parallel and a new
# method is never left out. Not in cross builds: no Python for the target.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND NOT CMAKE_CROSSCOMPILING AND TARGET kvr-demo-game)
  set(demo_tests "${CMAKE_CURRENT_LIST_DIR}/test_demo_project.py")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${demo_tests}")
  file(STRINGS "${demo_tests}" demo_lines REGEX "^class [A-Za-z]+Test\\(|^    def test_")
  set(demo_class "")
  foreach(line IN LISTS demo_lines)
    if(line MATCHES "^class ([A-Za-z]+Test)\\(")
      set(demo_class "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    def (test_[A-Za-z0-9_]+)" AND demo_class)
      set(name "${demo_class}.${CMAKE_MATCH_1}")
      add_test(NAME examples.demo_project.${name}
        COMMAND Python3::Interpreter "${demo_tests}" -v ${name})
      set_tests_properties(examples.demo_project.${name} PROPERTIES
        LABELS examples
        TIMEOUT 300
        ENVIRONMENT "KVR_SOURCE_DIR=${PROJECT_SOURCE_DIR};KVR_DEMO_GAME_EXE=$<TARGET_FILE:kvr-demo-game>;PYTHONDONTWRITEBYTECODE=1")
    endif()
  endforeach()
endif()

# The demo project against the setup logic, the script runner and the readers
# of the launcher (skips itself when no python3 is found).
kvr_add_test(examples_demo_contract_test
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/demo_contract_test.cpp"
  LABELS examples)
