#!/usr/bin/env bash
# One task of a library conversion: array task N converts the book on line N+1 of LIST into OUT with
# `parlona --audiobook`, with as many workers as the CPUs Slurm gave the task. submit-library writes
# the list and submits this script; by hand:
#
#   sbatch --array=0-$(( $(wc -l < books.txt) - 1 )) convert-library.sbatch books.txt OUT --voice UID [...]
#
# Every argument after OUT goes to `parlona --audiobook`. The executable is $PARLONA, else `parlona` on
# PATH. The task's result goes to status/N beside LIST: "ok<TAB>book" or "failed<TAB>book<TAB>reason".
#SBATCH --job-name=parlona-library
#SBATCH --cpus-per-task=2
#SBATCH --output=parlona-library-%A_%a.log
set -uo pipefail

if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "Usage (as a job array): sbatch --array=0-N convert-library.sbatch LIST OUT [parlona options]" >&2
  exit 2
fi
list=$1
out=$2
shift 2
index=$SLURM_ARRAY_TASK_ID
parlona=${PARLONA:-parlona}
status_dir=$(dirname "$list")/status
mkdir -p "$status_dir"

record() { # written whole or not at all, so the summary never reads half a line
  printf '%s\n' "$1" >"$status_dir/$index.tmp" && mv "$status_dir/$index.tmp" "$status_dir/$index"
}

book=$(sed -n "$((index + 1))p" "$list")
if [ -z "$book" ]; then
  record "$(printf 'failed\t\tno book on line %d of %s' "$((index + 1))" "$list")"
  exit 1
fi

stdout_file=$status_dir/$index.out
stderr_file=$status_dir/$index.err
echo "book: $book" >&2
echo "host: $(hostname), cpus: ${SLURM_CPUS_PER_TASK:-1}" >&2
# Progress reaches the task's log as it comes; the summary line follows at the end.
"$parlona" --audiobook "$book" --out "$out" --workers "${SLURM_CPUS_PER_TASK:-1}" "$@" \
  2>&1 >"$stdout_file" | tee "$stderr_file" >&2
rc=${PIPESTATUS[0]}
cat "$stdout_file"

if [ $rc -eq 0 ]; then
  record "$(printf 'ok\t%s' "$book")"
else
  # The command's own summary line names the reason; a refusal before any book says it on stderr.
  reason=$(grep -F "FAILED  $book: " "$stdout_file" | head -n 1)
  reason=${reason#"FAILED  $book: "}
  if [ -z "$reason" ]; then
    reason=$(grep -v '%$' "$stderr_file" | grep -v '^Projects are kept in ' | tail -n 1)
  fi
  [ -n "$reason" ] || reason="parlona ended with status $rc"
  record "$(printf 'failed\t%s\t%s' "$book" "$reason")"
fi
rm -f "$stdout_file" "$stderr_file"
exit $rc
