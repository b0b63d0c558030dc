#!/usr/bin/env bash
# Sourced by the scripts that measure (bench.sh, wine_bench.sh, soak.sh, fuzz.sh) to write their
# figures into a report of docs/ in the report's own form: each report holds the block that a
# script writes between two marker lines,
#
#   <!-- report:NAME -->
#   ... written by the script ...
#   <!-- /report:NAME -->
#
# and the script replaces what is between them, so that a report is refreshed by running its
# script with --report FILE. The block starts with a line that says when, at which commit and on
# which machine the figures were measured.

# The line that dates a block: the commit (and whether the tree had changes beside it), the day
# (UTC), the processor, how many logical processors, the kernel, and the load average then.
report_stamp() {
  local commit changes="" cpu load
  commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
  if ! git diff --quiet HEAD -- 2>/dev/null; then
    changes=" (with uncommitted changes in the tree)"
  fi
  cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo 2>/dev/null | head -n 1)
  load=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)
  printf 'Measured at commit %s%s on %s, on %s, %s logical processors, Linux %s; load average %s at the start.\n' \
    "$commit" "$changes" "$(date -u +%Y-%m-%d)" "${cpu:-an unknown processor}" "$(nproc)" \
    "$(uname -r)" "${load:-unknown}"
}

# report_replace FILE NAME BLOCK: puts the contents of the file BLOCK between FILE's markers of
# NAME, in place of what was there. Fails, leaving FILE as it was, when FILE lacks either marker.
report_replace() {
  local file=$1 name=$2 block=$3 begin end
  begin="<!-- report:$name -->"
  end="<!-- /report:$name -->"
  if ! grep -qxF -- "$begin" "$file" || ! grep -qxF -- "$end" "$file"; then
    echo "report: $file has no lines $begin and $end to put the figures between" >&2
    return 1
  fi
  awk -v begin="$begin" -v end="$end" -v block="$block" '
    $0 == begin { print; while ((getline line < block) > 0) print line; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }
  ' "$file" >"$file.new" && mv "$file.new" "$file"
  echo "report: the figures are in $file ($name)" >&2
}
