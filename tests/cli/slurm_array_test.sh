#!/usr/bin/env bash
# Starts a single-node Slurm of its own, submits a library of small books with a generated voice
# through tools/cluster/submit-library, waits (bounded) for the summary step, checks every output,
# resubmits the book that failed once it is fixed, and stops everything it started, on failure too.
#   slurm_array_test.sh PARLONA_EXECUTABLE SOURCE_DIR
set -euo pipefail
parlona=$1
source_dir=$2
tools=$source_dir/tools/cluster

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: starting slurmctld, slurmd and munged needs root"
  exit 77
fi

work=$(mktemp -d)
cleanup() {
  local rc=$?
  "$tools/local-slurm" stop "$work/slurm" || true
  if [ $rc -ne 0 ]; then
    echo "--- logs of the failed run ---"
    tail -n 20 "$work"/slurm/log/*.log "$work"/out/library/run-*/logs/*.log 2>/dev/null || true
  fi
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT
fail() { echo "FAILED: $*"; exit 1; }

mkdir -p "$work/slurm" "$work/books" "$work/out"
eval "$("$tools/local-slurm" start "$work/slurm")"

/usr/bin/python3 "$source_dir/tools/voicegen/voicegen.py" --voices-dir "$work/voices" --uid test-voice >/dev/null
store_before=$(find "$work/voices" -printf '%p %s %T@\n' | sort)

for n in 1 2 3 4; do
  printf 'Book %d.\nIt has a few short lines. Each one is spoken.\nThe end of book %d.\n' "$n" "$n" \
    >"$work/books/book$n.txt"
done
printf '\x00\x01\x02\x03 not text \x00' >"$work/books/book5.txt"

# Waits for the summary step of the submission whose output is in $1, at most $2 seconds.
wait_for_summary() {
  local submitted=$1 limit=$2 summary_job end
  summary_job=$(sed -n 's/.*summary=\([0-9]*\).*/\1/p' <<<"$submitted")
  [ -n "$summary_job" ] || fail "no summary job in: $submitted"
  end=$((SECONDS + limit))
  while squeue -h -j "$summary_job" 2>/dev/null | grep -q .; do
    [ $SECONDS -lt $end ] || fail "the library did not finish within $limit s"
    sleep 1
  done
  [ -s "$work/out/library-summary.txt" ] || fail "no summary was written"
}

submitted=$("$tools/submit-library" --out "$work/out" --voice test-voice --format mp3 --cpus 1 \
  --voices-dir "$work/voices" --projects "$work/projects" --parlona "$parlona" "$work"/books/book*.txt)
echo "$submitted"
wait_for_summary "$submitted" 300
cat "$work/out/library-summary.txt"

grep -q '^4 of 5 books converted, 1 failed\.$' "$work/out/library-summary.txt" || fail "summary counts"
grep -qF "FAILED  $work/books/book5.txt: Import failed: “book5.txt” is not a text file." \
  "$work/out/library-summary.txt" || fail "the failed book and its reason"
[ "$(cat "$work/out/library-failed.txt")" = "$work/books/book5.txt" ] || fail "the list of failed books"
for n in 1 2 3 4; do
  grep -qxF "OK      $work/books/book$n.txt" "$work/out/library-summary.txt" || fail "book$n in the summary"
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/out/book$n.mp3") ||
    fail "book$n.mp3 is not readable audio"
  awk -v d="$duration" 'BEGIN { exit !(d > 1.0) }' || fail "book$n.mp3 lasts only $duration s"
  grep -q "cpus: 1" "$work"/out/library/run-*/logs/*_$((n - 1)).log || fail "task $((n - 1)) had not one CPU"
done
[ "$(ls "$work/projects" | wc -l)" -eq 4 ] || fail "one kept project per converted book"

# The failed book, fixed, is submitted again alone.
printf 'Book five, fixed.\nNow it is text.\n' >"$work/books/book5.txt"
submitted=$("$tools/submit-library" --retry-failed --out "$work/out" --cpus 2)
echo "$submitted"
wait_for_summary "$submitted" 300
cat "$work/out/library-summary.txt"
grep -q '^1 of 1 books converted, 0 failed\.$' "$work/out/library-summary.txt" || fail "retry summary"
[ ! -s "$work/out/library-failed.txt" ] || fail "nothing is left to retry"
[ -s "$work/out/book5.mp3" ] || fail "book5.mp3 after the retry"

[ "$(find "$work/voices" -printf '%p %s %T@\n' | sort)" = "$store_before" ] || fail "the voice store was written"
echo "PASSED"
