#!/usr/bin/env bash
# The rooms check catches each kind of stray include: on a small tree that keeps every rule it
# passes, and with one stray include planted in a copy of that tree it fails, naming the file.
#
# Usage: tests/rooms_self_test.sh ROOMS_TEST_SH
set -euo pipefail
check=${1:?usage: rooms_self_test.sh ROOMS_TEST_SH}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Writes a file of the clean tree under $1: the path, then its lines.
put() {
  local root=$1 path=$2
  shift 2
  mkdir -p "$root/$(dirname "$path")"
  printf '%s\n' "$@" >"$root/$path"
}

clean=$scratch/clean
put "$clean" src/platform/file_io.hpp '#pragma once' '#include <cstddef>'
put "$clean" src/platform/file_io_posix.cpp '#include "platform/file_io.hpp"' '#include <fcntl.h>' '#include <unistd.h>'
put "$clean" src/common/findings.hpp '#include "platform/file_io.hpp"' '#include <cstdint>'
put "$clean" src/reading/text_input.hpp '#include "common/findings.hpp"' '#include "reading/kernels/token_index.hpp"'
put "$clean" src/reading/kernels/token_index.hpp '#include "reading/text_input.hpp"'
put "$clean" src/reading/kernels/token_index_vector.cpp '#include "reading/kernels/token_index.hpp"' '#include <immintrin.h>'
put "$clean" src/reading/compressed/inflater.cpp '#include "reading/text_input.hpp"' '#include <zlib.h>' '#include <isa-l/igzip_lib.h>'
put "$clean" src/writing/record_text.hpp '#include "reading/text_input.hpp"'
put "$clean" src/writing/shortest_text.cpp '#include "writing/record_text.hpp"' '#include <fmt/format.h>'
put "$clean" src/layout_detection/header_rows.hpp '#include "reading/text_input.hpp"'
put "$clean" src/averaging/averaging.cpp '#include "averaging/parallel/parallel_averaging.hpp"' \
  '#include "layout_detection/header_rows.hpp"' '#include "writing/record_text.hpp"'
put "$clean" src/averaging/parallel/parallel_averaging.hpp '#include "averaging/block_rule.hpp"' '#include <thread>'
put "$clean" src/averaging/block_rule.hpp '#include "common/findings.hpp"'
put "$clean" src/run_control/run_sequence.cpp '#include "averaging/block_rule.hpp"' '#include <string_view>'
put "$clean" tests/support/run_binary.hpp '#include <sys/wait.h>' '#include <unistd.h>'
put "$clean" tests/support/scratch_files.hpp '#include "common/findings.hpp"'
put "$clean" tests/support/scratch_files_posix.cpp '#include "support/scratch_files.hpp"' '#include <unistd.h>'
put "$clean" tests/support/averaging_in_memory.hpp '#include "averaging/parallel/parallel_averaging.hpp"'
put "$clean" tests/unit/input_fixture.hpp '#include "support/scratch_files.hpp"'
put "$clean" tests/unit/block_rule_test.cpp '#include <gtest/gtest.h>' '#include "averaging/block_rule.hpp"' \
  '#include "input_fixture.hpp"' '#include "support/averaging_in_memory.hpp"'
put "$clean" tests/e2e/expected_output.hpp '#include "support/run_binary.hpp"'
put "$clean" tests/e2e/options_test.cpp '#include "expected_output.hpp"' '#include <fcntl.h>'
put "$clean" fuzz/reference_rules.hpp '#include <cstdint>'
put "$clean" fuzz/fuzz_whole_run.cpp '#include "reference_rules.hpp"' '#include "run_control/run_sequence.cpp"' \
  '#include "support/scratch_files.hpp"' '#include <sys/mman.h>'

failures=0
if ! bash "$check" "$clean" >"$scratch/out" 2>&1; then
  echo "rooms self-test: the clean tree fails:" >&2
  cat "$scratch/out" >&2
  failures=$((failures + 1))
fi

# Each case: its name, the file planted, the line it holds. The check must fail and name the file.
cases=(
  "room_above|src/reading/line_counter.cpp|#include \"averaging/block_rule.hpp\""
  "layout_detection_on_writing|src/layout_detection/data_columns.cpp|#include \"writing/record_text.hpp\""
  "writing_on_layout_detection|src/writing/lg_format.cpp|#include \"layout_detection/header_rows.hpp\""
  "relative_include|src/averaging/block_records.cpp|#include \"../run_control/run_sequence.cpp\""
  "include_without_its_room|src/averaging/block_records.cpp|#include \"block_rule.hpp\""
  "indented_include|src/reading/line_counter.cpp|  #  include \"run_control/run_sequence.cpp\""
  "parallel_from_outside_averaging|src/run_control/run_layout.cpp|#include \"averaging/parallel/parallel_averaging.hpp\""
  "system_header_outside_platform|src/reading/block_reader.cpp|#include <unistd.h>"
  "indented_windows_header|src/run_control/run_console.cpp|# include <windows.h>"
  "system_subfolder_header|src/common/file_descriptor.hpp|#include <sys/stat.h>"
  "c_header_outside_platform|src/writing/lg_format.cpp|#include <stdio.h>"
  "compression_header_outside_compressed|src/reading/block_reader.cpp|#include <zstd.h>"
  "compression_header_in_platform|src/platform/file_io_windows.cpp|#include <lzma.h>"
  "vector_instructions_outside_kernels|src/averaging/column_sums.cpp|#include <immintrin.h>"
  "fmt_outside_shortest_text|src/writing/record_text.cpp|#include <fmt/format.h>"
  "e2e_test_including_src|tests/e2e/averaging_test.cpp|#include \"averaging/block_rule.hpp\""
  "e2e_test_through_support|tests/e2e/threads_test.cpp|#include \"support/averaging_in_memory.hpp\""
  "hostile_test_including_src|tests/hostile/column_count_test.cpp|#include \"run_control/run_sequence.cpp\""
  "unit_test_relative_include|tests/unit/text_input_test.cpp|#include \"../../src/reading/text_input.hpp\""
  "unit_test_system_header|tests/unit/text_input_test.cpp|#include <unistd.h>"
  "fuzz_include_of_no_file|fuzz/fuzz_lg_format.cpp|#include \"lg_format.hpp\""
  "fuzz_relative_include|fuzz/fuzz_lg_format.cpp|#include \"../tests/support/scratch_files.hpp\""
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name path line <<<"$entry"
  tree=$scratch/$name
  cp -R "$clean" "$tree"
  mkdir -p "$tree/$(dirname "$path")"
  printf '%s\n' "$line" >>"$tree/$path"
  if bash "$check" "$tree" >"$scratch/out" 2>&1; then
    echo "rooms self-test: $name: the check passes $path with: $line" >&2
    failures=$((failures + 1))
  elif ! grep -qF "rooms: $path " "$scratch/out"; then
    echo "rooms self-test: $name: the check fails without naming $path:" >&2
    cat "$scratch/out" >&2
    failures=$((failures + 1))
  fi
done

if [[ $failures -gt 0 ]]; then
  echo "rooms self-test: $failures of ${#cases[@]} stray includes and the clean tree went wrong" >&2
  exit 1
fi
echo "rooms self-test: the clean tree passes, each of ${#cases[@]} stray includes fails"
