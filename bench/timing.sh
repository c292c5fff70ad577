# Timing helpers of the benchmark scripts, which source this file. Whole
# commands are timed with the shell's own clock; ratios are taken pair by
# pair and quoted as min / median / max.

# Milliseconds (with fractions) that a command takes. Its output goes to the
# file that $timing_output names (default: nowhere).
millis() {
  local start end
  start=$(date +%s%N)
  "$@" > "${timing_output:-/dev/null}" 2>&1
  end=$(date +%s%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) / 1e6 }'
}

# a / b.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a / b }'; }

# "min X  median Y  max Z" of the numbers given (or of standard input).
spread() {
  if [ $# -gt 0 ]; then printf '%s\n' "$@"; else cat; fi | sort -g |
    awk '{ v[NR] = $1 } END { printf "min %.2f  median %.2f  max %.2f\n", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
