#!/usr/bin/env bash
# The includes of src/, tests/ and fuzz/ keep the rooms of ARCHITECTURE.md.
#
# In src/:
# - The rooms stand on each other in one order, the platform at the bottom: a file includes
#   files of its own room and of the rooms below it, never of one above. writing and
#   layout_detection stand side by side and include neither each other. A sub-room belongs to
#   its room (reading/kernels/ and reading/ include each other).
# - The parallel averaging is the averaging room's own business: of the rest of src/, only the
#   averaging entry point names it.
# - A system header (<unistd.h>, <windows.h>, <sys/...>, <stdio.h> ...) only in platform/: the
#   other rooms include the C++ standard library and nothing else of the system, apart from the
#   headers of the compression libraries in reading/compressed/ and the compiler's vector
#   instructions, <immintrin.h>, in reading/kernels/, and {fmt}'s <fmt/format.h> in
#   writing/shortest_text.cpp, the one file built with its headers.
#
# In tests/ and fuzz/:
# - The unit tests, their support and the fuzz targets stand above run_control, as main.cpp
#   does: they may include any room of src/.
# - The end-to-end and hostile tests start the program as a user does: no header of src/
#   reaches them, neither directly nor through a header of tests/.
# - The unit tests build for every platform that the program does: a system header only in
#   the support's files of one platform (tests/support/*_posix.cpp, *_windows.cpp).
#
# Everywhere, an include is read however its line is indented or spaced, and names its file
# from src/, from tests/ or from the includer's own folder, never through "." or "..", so that
# the room that it reaches is the one that it shows.
#
# Usage: tests/rooms_test.sh PROJECT_DIR
set -euo pipefail
project=${1:?usage: rooms_test.sh PROJECT_DIR}
cd "$project"

# The rank of each room; writing and layout_detection share theirs.
declare -A rank_of=([platform]=0 [common]=1 [reading]=2 [writing]=3 [layout_detection]=3
  [averaging]=4 [run_control]=5)

# The headers of the C++ standard library (C++20 and C++23), which every file may include.
declare -A standard_header=()
for name in algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat \
  charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts \
  condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring \
  ctime cuchar cwchar cwctype deque exception execution expected filesystem flat_map flat_set \
  format forward_list fstream functional future generator initializer_list iomanip ios iosfwd \
  iostream istream iterator latch limits list locale map mdspan memory memory_resource mutex \
  new numbers numeric optional ostream print queue random ranges ratio regex scoped_allocator \
  semaphore set shared_mutex source_location span spanstream sstream stack stacktrace \
  stdexcept stdfloat stop_token streambuf string string_view syncstream system_error thread \
  tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant \
  vector version; do
  standard_header[$name]=1
done
compression_header='^(zlib\.h|isa-l/.*|libdeflate\.h|zstd\.h|zstd_errors\.h|lzma\.h|bzlib\.h)$'

failures=0
fail() {
  echo "rooms: $*" >&2
  failures=$((failures + 1))
}

# The quoted includes of a file, one a line, however the directive is spaced.
quoted_includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }
# The angle-bracket includes of a file, one a line.
angle_includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$1"; }

# Prints the project path of the file that an include of $1 names, or nothing where it names
# none. A file of src/ names files of src/ only; one of tests/ or fuzz/ also those of tests/
# and of its own folder.
resolve() {
  local file=$1 included=$2
  if [[ -f src/$included ]]; then
    echo "src/$included"
  elif [[ $file != src/* && -f tests/$included ]]; then
    echo "tests/$included"
  elif [[ $file != src/* && -f $(dirname "$file")/$included ]]; then
    echo "$(dirname "$file")/$included"
  fi
  return 0
}

# The room of a path under src/: its first folder.
room_of() {
  local path=${1#src/}
  echo "${path%%/*}"
}

check_path_form() {
  local file=$1 included=$2
  if [[ /$included/ == */./* || /$included/ == */../* ]]; then
    fail "$file includes \"$included\": an include names its file from src/ or tests/, never through . or .."
    return 1
  fi
  return 0
}

check_src_file() {
  local file=$1 room rank included target target_room
  room=$(room_of "$file")
  rank=${rank_of[$room]:--1}
  if [[ $rank -lt 0 ]]; then
    fail "$file is in no known room"
    return
  fi
  while IFS= read -r included; do
    check_path_form "$file" "$included" || continue
    target=$(resolve "$file" "$included")
    if [[ -z $target ]]; then
      fail "$file includes \"$included\", which names no file of src/ from src/"
      continue
    fi
    target_room=$(room_of "$target")
    if [[ ${rank_of[$target_room]} -gt $rank ]]; then
      fail "$file includes $included, of a room above its own"
    elif [[ ${rank_of[$target_room]} -eq $rank && $target_room != "$room" ]]; then
      fail "$file includes $included: $room and $target_room stand side by side"
    fi
    if [[ $included == averaging/parallel/* && $file != src/averaging/parallel/* && $file != src/averaging/averaging.* ]]; then
      fail "$file includes $included: only the averaging entry point names the parallel averaging"
    fi
  done < <(quoted_includes "$file")
  while IFS= read -r included; do
    [[ -n ${standard_header[$included]:-} ]] && continue
    [[ $file == src/platform/* ]] && [[ ! $included =~ $compression_header ]] && continue
    [[ $file == src/reading/compressed/* && $included =~ $compression_header ]] && continue
    [[ $file == src/reading/kernels/* && $included == immintrin.h ]] && continue
    [[ $file == src/writing/shortest_text.cpp && $included == fmt/format.h ]] && continue
    fail "$file includes <$included>: outside the C++ standard library, a system header only in src/platform/, a compression library's only in src/reading/compressed/, the vector instructions only in src/reading/kernels/, {fmt} only in src/writing/shortest_text.cpp"
  done < <(angle_includes "$file")
}

# Prints the src/ headers that a file of tests/ reaches, through the headers of tests/ that it
# includes; $2 holds the files already followed.
src_headers_reached() {
  local file=$1 seen=$2 included target
  while IFS= read -r included; do
    target=$(resolve "$file" "$included")
    [[ -z $target || " $seen " == *" $target "* ]] && continue
    seen="$seen $target"
    if [[ $target == src/* ]]; then
      echo "$included"
    else
      src_headers_reached "$target" "$seen"
    fi
  done < <(quoted_includes "$file")
}

check_client_file() {
  local file=$1 included
  while IFS= read -r included; do
    check_path_form "$file" "$included" || continue
    [[ -n $(resolve "$file" "$included") ]] || fail "$file includes \"$included\", which names no file of src/, of tests/ or of its own folder"
  done < <(quoted_includes "$file")
  if [[ $file == tests/e2e/* || $file == tests/hostile/* ]]; then
    while IFS= read -r included; do
      fail "$file reaches $included of src/: the end-to-end and hostile tests start the program, they do not include it"
    done < <(src_headers_reached "$file" "$file" | sort -u)
  fi
  if [[ $file == tests/unit/* ]]; then
    while IFS= read -r included; do
      [[ -n ${standard_header[$included]:-} || $included == gtest/* ]] && continue
      fail "$file includes <$included>: the unit tests build on every platform, their system calls go through tests/support/"
    done < <(angle_includes "$file")
  fi
}

while IFS= read -r file; do
  check_src_file "$file"
done < <(find src -name '*.[ch]pp' | sort)
while IFS= read -r file; do
  check_client_file "$file"
done < <(find tests fuzz -name '*.[ch]pp' 2>/dev/null | sort)

if [[ $failures -gt 0 ]]; then
  echo "rooms: $failures includes against the rooms of ARCHITECTURE.md" >&2
  exit 1
fi
echo "rooms: every include stands on its own room or one below"
