#!/usr/bin/env bash
# Eight small books with the generated benchmark voice (about 60 MB, a realistic inference cost),
# converted to MP3 three ways in one run on a single-node Slurm of its own (tools/cluster/local-slurm):
#   A  one task with two CPUs converting the eight books one after another (two workers)
#   B  an array of eight tasks with one CPU each (submit-library --cpus 1: two run at a time)
#   C  one after the other without Slurm, one worker per book
# Then the figures a cluster plan needs: the CPU time and the largest resident set of C, the voice's
# size, the audio per book and the bytes each book leaves in its project and its output.
#   bash bench/cluster/library_bench.sh build/bin/parlona [SENTENCES_PER_BOOK]   (as root)
set -euo pipefail
parlona=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
sentences=${2:-24}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
tools=$source_dir/tools/cluster
[ "$(id -u)" -eq 0 ] || { echo "library_bench: the Slurm daemons need root" >&2; exit 1; }

work=$(mktemp -d)
cleanup() { "$tools/local-slurm" stop "$work/slurm" || true; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/slurm" "$work/books"
eval "$("$tools/local-slurm" start "$work/slurm")"
load_start=$(cut -d" " -f1-3 /proc/loadavg)
/usr/bin/python3 "$source_dir/tools/voicegen/voicegen.py" --voices-dir "$work/voices" --uid bench-voice --bench \
  >/dev/null

words=(river mountain quiet morning letter garden window winter story village harbour lantern)
for n in $(seq 1 8); do
  for s in $(seq 1 "$sentences"); do
    printf 'Sentence %d of book %d tells of the %s and the %s near the %s.\n' "$s" "$n" \
      "${words[$(((s + n) % 12))]}" "${words[$(((s * 3 + n) % 12))]}" "${words[$(((s * 5 + n) % 12))]}"
  done >"$work/books/book$n.txt"
done
books=("$work"/books/book*.txt)
common=(--voice bench-voice --format mp3 --voices-dir "$work/voices")

wait_jobs() { while squeue -h 2>/dev/null | grep -q .; do sleep 0.5; done; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

# A: one task, two CPUs, all books.
start=$(now)
sbatch --quiet --cpus-per-task=2 --output="$work/a.log" --wrap \
  "$(printf '%q ' "$parlona" --audiobook "${books[@]}" "${common[@]}" --out "$work/a" --workers 2)"
wait_jobs
a=$(elapsed "$start" "$(now)")
grep -q "8 of 8 books done" "$work/a.log" || { cat "$work/a.log"; exit 1; }

# B: one array task per book, one CPU each.
start=$(now)
"$tools/submit-library" --out "$work/b" --cpus 1 --parlona "$parlona" "${common[@]}" "${books[@]}" >/dev/null
wait_jobs
b=$(elapsed "$start" "$(now)")
grep -q "^8 of 8 books converted" "$work/b/library-summary.txt" || { cat "$work/b/library-summary.txt"; exit 1; }

# C: one after the other, one worker, no scheduler; with the CPU time and the largest resident set (the
# command or its worker) of the whole series.
read -r c cpu rss < <(/usr/bin/python3 - "$parlona" "$work/c" "${common[@]}" -- "${books[@]}" <<'PY'
import resource, subprocess, sys, time
split = sys.argv.index("--")
parlona, out, options, books = sys.argv[1], sys.argv[2], sys.argv[3:split], sys.argv[split + 1:]
start = time.time()
for book in books:
    subprocess.run([parlona, "--audiobook", book] + options + ["--out", out, "--workers", "1"], check=True,
                   capture_output=True)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.1f %.1f %d" % (time.time() - start, usage.ru_utime + usage.ru_stime, usage.ru_maxrss // 1024))
PY
)

audio=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/c/book1.mp3")
voice_bytes=$(du -sb "$work/voices/bench-voice" | cut -f1)
project_bytes=$(du -sb "$work/c/parlona-projects" | cut -f1)
output_bytes=$(du -cb "$work"/c/*.mp3 | tail -n 1 | cut -f1)
echo "load average at the start: $load_start, at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "books: 8 x $sentences sentences, ${audio} s of audio each"
echo "A  one task, 2 CPUs:            ${a} s"
echo "B  array, 8 tasks x 1 CPU:      ${b} s"
echo "C  one after the other, 1 CPU:  ${c} s, ${cpu} s of CPU, largest resident set ${rss} MiB"
echo "voice on disk:                  $((voice_bytes / 1048576)) MiB"
echo "per book: project $((project_bytes / 8 / 1024)) KiB, output $((output_bytes / 8 / 1024)) KiB"
