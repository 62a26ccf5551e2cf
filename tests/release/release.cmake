# The Linux release archive and the screenshot gallery.
# The archive: release.package makes it with cpack into
# build/<preset>/release-test/ (the fixture kvr_release_archive); the tests
# unpack it into copies of the demo project (scripts/unpack-release.sh) and
# start it. Once per build is enough: neither runs in the sanitizer builds.
# The Windows archive is made and started by scripts/test-windows.sh.
if(NOT CMAKE_CROSSCOMPILING AND NOT KVR_SANITIZE AND NOT KVR_TSAN)
  set(kvr_release_dir "${CMAKE_BINARY_DIR}/release-test")
  add_test(NAME release.package
    COMMAND "${CMAKE_CPACK_COMMAND}" --config "${CMAKE_BINARY_DIR}/CPackConfig.cmake" -B "${kvr_release_dir}")
  set_tests_properties(release.package PROPERTIES FIXTURES_SETUP kvr_release_archive LABELS release TIMEOUT 300)

  add_executable(release_archive_test release/release_archive_test.cpp)
  target_link_libraries(release_archive_test PRIVATE kvr_core kvr_test_support GTest::gtest GTest::gtest_main)
  kvr_warnings(release_archive_test)
  target_compile_definitions(release_archive_test PRIVATE
    KVR_RELEASE_DIR="${kvr_release_dir}" KVR_RELEASE_VERSION="${PROJECT_VERSION}")
  gtest_discover_tests(release_archive_test
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES FIXTURES_REQUIRED kvr_release_archive LABELS release TIMEOUT 300)

  # scripts/gallery.sh on a private Xvfb of its own.
  kvr_add_test(gallery_test SOURCES release/gallery_test.cpp LABELS gui)
endif()
