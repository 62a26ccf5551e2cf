# Tests of the demo project's Android script (test_demo_android.py), one ctest
# entry per test method, registered like those of test_demo_project.py.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND NOT CMAKE_CROSSCOMPILING)
  set(android_tests "${CMAKE_CURRENT_LIST_DIR}/test_demo_android.py")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${android_tests}")
  file(STRINGS "${android_tests}" android_lines REGEX "^class [A-Za-z]+Test\\(|^    def test_")
  set(android_class "")
  foreach(line IN LISTS android_lines)
    if(line MATCHES "^class ([A-Za-z]+Test)\\(")
      set(android_class "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    def (test_[A-Za-z0-9_]+)" AND android_class)
      set(name "${android_class}.${CMAKE_MATCH_1}")
      add_test(NAME examples.demo_android.${name}
        COMMAND Python3::Interpreter "${android_tests}" -v ${name})
      set_tests_properties(examples.demo_android.${name} PROPERTIES
        LABELS examples
        TIMEOUT 300
        ENVIRONMENT "KVR_SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1")
    endif()
  endforeach()
endif()
