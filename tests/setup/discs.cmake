# Disc images before and around the verifier: the pre-check, the image's
# SHA-1 beside the known dumps, the folder scan with real verifier runs.
kvr_add_test(disc_precheck_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/disc_precheck_test.cpp" LABELS setup)
kvr_add_test(disc_digest_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/disc_digest_test.cpp" LABELS setup tsan)
kvr_add_test(disc_scan_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/disc_scan_test.cpp" LABELS setup tsan)
# The console setup with them: the real launcher with --setup against a copy of the demo project.
kvr_add_test(setup_headless_discs_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/setup_headless_discs_test.cpp" LABELS setup)
