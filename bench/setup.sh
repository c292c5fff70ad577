# Set-up shared by the benchmark scripts, which source this file: the tools
# a benchmark needs, and the build of the programs it times.

# Stops the benchmark with "missing: TOOL" at the first tool given that
# cannot be found.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
  done
}

# build_targets BUILD_DIR TARGET...: builds the targets in BUILD_DIR, which
# is configured first (Release, no tests) when it has not been yet.
build_targets() {
  local build_dir=$1 source_dir
  shift
  source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTAVROD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build_dir" -j2 --target "$@" >/dev/null
}
