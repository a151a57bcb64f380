#!/usr/bin/env bash
# Cold figures of opening a manifest into the model: one open (and destroying the manifest) in a fresh
# process, for the 1, 10 and 100 MB XML documents and the 10 and 100 MB documents' cache images (the
# 1 MB one on request), in turns, the
# order rotated from round to round. Prints median and range of the time, page faults, system time and
# peak memory (with what the open added to the process and the model's own bytes), checks that every
# open of a document read the same number of files, and gives the cache's ratio against the XML open
# of the same document, and against the floor of only bringing the image into fresh memory the way the
# cache open does (`--floor`: reading on a second thread, pages committed ahead; no checksum and no
# relocation). The page cache stays warm (the files were just written); with --evict the page
# cache is dropped before every open, where that is permitted.
#
# With TROVE_BENCH_PEER=<another build folder> (an older checkout's optimised build, say) that build's
# bench_manifest_open opens the same XML documents and cache images in the same rounds, alternating with
# this one, and the ratio of the medians is printed once both read the same files. Every ratio is also
# given round by round (median and quartiles), which a change of the machine's speed between rounds
# does not move.
#
#   bench/bench_open_cold.sh <optimised build folder> [rounds] [--evict]     (default 7 rounds)
#   TROVE_BENCH_DOCS="100MB.cache" ...       (those documents only; also 1MB.cache, not in the default)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:?usage: bench/bench_open_cold.sh <optimised build folder> [rounds] [--evict]}"
rounds="${2:-7}"
evict="${3:-}"
program="$build/bench/bench_manifest_open"
[ -x "$program" ] || { echo "bench_open_cold: $program is missing (build bench_manifest_open)" >&2; exit 2; }
peer="${TROVE_BENCH_PEER:+$TROVE_BENCH_PEER/bench/bench_manifest_open}"
[ -z "$peer" ] || [ -x "$peer" ] || { echo "bench_open_cold: $peer is missing" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/trove-bench-open.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$program" --write-documents "$work"
if [ "$evict" = "--evict" ] && ! (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
  echo "bench_open_cold: dropping the page cache is not permitted here; figures are with a warm page cache"
  evict=""
fi
# Each entry: side and document. The peer opens the same documents and the same cache image (the
# image's format is fixed, so any build reads what this one wrote).
# TROVE_BENCH_DOCS (say "100MB.cache") limits the rounds to those documents.
docs="${TROVE_BENCH_DOCS:-1MB.xml 10MB.xml 100MB.xml 10MB.cache 100MB.cache}"
runs=()
for doc in $docs; do
  [ -f "$work/$doc" ] || { echo "bench_open_cold: no document $doc" >&2; exit 2; }
  runs+=("trove $doc")
  [ "$doc" = 100MB.cache ] && runs+=("floor $doc")
  [ -n "$peer" ] && runs+=("peer $doc")
done
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
  n=${#runs[@]}
  for i in $(seq 0 $((n - 1))); do
    read -r side doc <<<"${runs[$(((i + round) % n))]}"
    binary="$program"
    mode=--cold
    [ "$side" = peer ] && binary="$peer"
    [ "$side" = floor ] && mode=--floor
    [ -n "$evict" ] && sync && echo 3 >/proc/sys/vm/drop_caches
    figures="$("$binary" $mode "$work/$doc")" || { echo "bench_open_cold: $side $mode $doc failed" >&2; exit 1; }
    echo "$side $doc $(stat -c %s "$work/$doc") $figures" >>"$work/times"
  done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work/times" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    f = line.split()
    side, doc, nbytes, total, opened, faults, sysms, rss, files = f[:9]
    start = int(f[9]) if len(f) > 9 else 0    # older builds print neither the start RSS
    model = int(f[10]) if len(f) > 10 else 0  # nor the model's bytes
    runs.setdefault((side, doc), []).append((float(total), float(opened), int(faults), float(sysms), int(rss),
                                             int(files), int(nbytes), start, model))
print("cold: one open + destroy in a fresh process; median (range) over the rounds")
print("%-6s %-12s %10s %7s %19s %8s %7s %7s %9s %9s %8s %7s" % ("side", "document", "bytes", "MB/s", "ms range",
      "open ms", "faults", "sys ms", "peak MiB", "added MiB", "model MiB", "files"))
med = {}
for key in sorted(runs, key=lambda k: ({"trove": 0, "floor": 1}.get(k[0], 2), k[1])):
    rows = runs[key]
    files = {r[5] for r in rows}
    ms = [r[0] for r in rows]
    med[key] = statistics.median(ms)
    nbytes = rows[0][6]
    added = statistics.median([(r[4] - r[7]) / 1024 for r in rows]) if rows[0][7] else float("nan")
    print("%-6s %-12s %10d %7.0f %8.1f-%-9.1f %8.1f %7d %7.1f %9.0f %9.0f %8.0f %7s" % (
        key[0], key[1], nbytes, nbytes / 2**20 / (med[key] / 1e3), min(ms), max(ms),
        statistics.median([r[1] for r in rows]), statistics.median([r[2] for r in rows]),
        statistics.median([r[3] for r in rows]), statistics.median([r[4] for r in rows]) / 1024, added,
        statistics.median([r[8] for r in rows]) / 2**20, "/".join(map(str, sorted(files)))))
def files_of(key):
    return {r[5] for r in runs[key]}
def paired(slow, fast):
    # The ratio within each round (its runs follow each other within a second or so, so a change of the
    # machine's speed between rounds cancels out): median and quartiles.
    ratios = [a[0] / b[0] for a, b in zip(runs[slow], runs[fast])]
    if len(ratios) < 2:
        return "per round %.2f" % ratios[0]
    q = statistics.quantiles(ratios, n=4)
    return "per round: median %.2f, quartiles %.2f-%.2f" % (statistics.median(ratios), q[0], q[2])
for side in ("trove", "peer"):
  for size in ("1MB", "10MB", "100MB"):
    xml, cache = (side, size + ".xml"), (side, size + ".cache")
    if xml not in runs or cache not in runs:
        continue
    if files_of(xml) == files_of(cache) and len(files_of(xml)) == 1:
        print("same work: %s's %s XML and cache open both read %d files; cache / XML speed: %.1f (%s)" % (
            side, size, runs[xml][0][5], med[xml] / med[cache], paired(xml, cache)))
    else:
        print("%s: the %s XML and cache opens did not read the same files; no ratio" % (side, size))
if ("floor", "100MB.cache") in runs and ("trove", "100MB.cache") in runs:
    print("floor: bringing the cache image into fresh memory the same way, without checksum and relocation: "
          "%.1f ms; the cache open takes %.2f times that (%s)" % (
              med[("floor", "100MB.cache")], med[("trove", "100MB.cache")] / med[("floor", "100MB.cache")],
              paired(("trove", "100MB.cache"), ("floor", "100MB.cache"))))
for doc in ("1MB.xml", "10MB.xml", "100MB.xml", "1MB.cache", "10MB.cache", "100MB.cache"):
    if ("peer", doc) not in runs:
        continue
    if files_of(("peer", doc)) == files_of(("trove", doc)) and len(files_of(("trove", doc))) == 1:
        print("same work: %s read %d files on both sides; peer / trove time: %.2f (%s)" % (
            doc, runs[("trove", doc)][0][5], med[("peer", doc)] / med[("trove", doc)],
            paired(("peer", doc), ("trove", doc))))
    else:
        print("%s: the sides read different files; no ratio" % doc)
PY
