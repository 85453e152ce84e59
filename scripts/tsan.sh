#!/usr/bin/env bash
# Builds the concurrency tests under ThreadSanitizer (preset tsan) and runs
# them: several threads settling loans at once into the one results queue,
# and that queue's guard on its own;
# the scenario read on several threads; dorva run and dorva schedule
# --jobs N against --jobs 1; the plausibility findings made on several.
# Any data race reported fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target concurrency_test parallel_reading_test jobs_test dorva_cli binding_test plausibility_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  ctest --preset tsan -R '^(ConcurrencyTest\.|QueueGuardTest\.|ParallelReadingTest\.|Jobs\.|BindingTest\.OwnQueueBuffers|Plausibility\.)' --no-tests=error
