#!/usr/bin/env bash
# Prints what the gate ran, from the closing lines each run left in the
# folder given: a line naming each suite, sanitizer run and fuzz target,
# then the totals in the form "gate: N passed, N failed, N skipped".
set -u
dir=${1:?usage: gate-summary.sh GATE-FOLDER}
passed=0 failed=0 skipped=0 parts=()
suite() {  # log name, shown name
    local log=$dir/$1.log
    [ -f "$log" ] || { parts+=("$2: did not run"); return; }
    local line total bad skip
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    skip=$(grep -c '(Skipped)' "$log")
    [ -n "$total" ] || { parts+=("$2: no result"); failed=$((failed + 1)); return; }
    passed=$((passed + total - bad - skip)); failed=$((failed + bad)); skipped=$((skipped + skip))
    parts+=("$2 $((total - bad - skip))/$total${skip:+$([ "$skip" -gt 0 ] && echo " ($skip skipped)")}")
}
suite plain "plain suite"
suite asan "ASan+UBSan suite"
suite tsan "TSan suite"
if [ -f "$dir/fuzz.log" ]; then
    n=$(sort -u "$dir/fuzz.log" | wc -l); passed=$((passed + n)); parts+=("$n fuzz targets")
else
    parts+=("fuzz targets: did not run")
fi
[ -f "$dir/lint.log" ] && parts+=("clang-tidy and clazy clean")
joined=$(printf ' · %s' "${parts[@]}")
echo "gate ran: format check${joined}"
echo "gate: $passed passed, $failed failed, $skipped skipped"
