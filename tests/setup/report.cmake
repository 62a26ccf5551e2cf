# The support report and the run log it takes this run's lines from.
kvr_add_test(support_report_test SOURCES "${CMAKE_CURRENT_LIST_DIR}/support_report_test.cpp" LABELS setup)
