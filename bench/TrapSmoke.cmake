# The trap storm's smoke run: small counts, fails when the run does not
# complete or prints no ratio.
add_test(NAME trap_bench_smoke COMMAND bash ${PROJECT_SOURCE_DIR}/bench/run_traps.sh --smoke)
set_tests_properties(trap_bench_smoke PROPERTIES LABELS bench-smoke TIMEOUT ${FW_TEST_TIMEOUT}
                     ENVIRONMENT "FW_BUILD_DIR=${PROJECT_BINARY_DIR}")
fw_test_runtime_dir(trap_bench_smoke)
