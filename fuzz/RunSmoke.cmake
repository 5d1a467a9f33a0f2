# One short run of a fuzz target from its seeds, in a fresh folder: what it adds to the
# corpus and any input that breaks it stay in WORK for a look afterwards.
# Run as: cmake -DFUZZER=<target> -DSEEDS=<dir> -DWORK=<dir> -DSECONDS=<n> -P RunSmoke.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
# A slow input counts as a fault (every loop over a file's rows must stay linear); the
# memory limit catches an input that makes the reader allocate what the file only claims.
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=30 -rss_limit_mb=2560 -malloc_limit_mb=1024
    -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(GLOB kept ${WORK}/artifacts/*)
  message(FATAL_ERROR "The fuzz target failed (${rc}); the input is kept: ${kept}")
endif()
