#!/usr/bin/env bash
# The cleaned files against an independent XML reader: in canonical form (xmllint --c14n)
# the output equals the expected file, and as text the expected file is the input with
# lines or elements taken out and nothing added.
#   cleanup_c14n.sh <cleanup_driver> <fixtures folder> <work folder>
set -euo pipefail
driver=$1 fixtures=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
fail=0
check() {  # fixture site
  local name=$1 site=$2 out=$work/$1.out
  cp "$fixtures/$name.config" "$out"
  [[ $("$driver" "$out" "$site") == "rewritten "* ]] || { echo "FAIL $name: not rewritten"; fail=1; return; }
  cmp -s "$out" "$fixtures/$name.expected" || { echo "FAIL $name: bytes differ from the expected file"; fail=1; }
  if ! diff <(xmllint --c14n "$out") <(xmllint --c14n "$fixtures/$name.expected") >/dev/null; then
    echo "FAIL $name: canonical forms differ"; fail=1
  fi
  if diff <(xmllint --c14n "$out") <(xmllint --c14n "$fixtures/$name.config") >/dev/null; then
    echo "FAIL $name: canonical form did not change"; fail=1
  fi
  # Only deletions between input and output, as whole lines or within a line.
  if diff "$fixtures/$name.config" "$out" | grep -q '^>'; then
    while IFS= read -r line; do
      grep -qxF -- "$line" "$fixtures/$name.config" && continue
      # a line that lost an inline element: the old line with one <remove .../> taken out
      old=$(grep -F -- "${line%%<add*}" "$fixtures/$name.config" | head -1)
      [[ ${#old} -gt ${#line} && $(sed -E 's#<remove[^>]*/>##' <<<"$old") == "$line" ]] && continue
      echo "FAIL $name: line not in the input: $line"; fail=1
    done < <(diff "$fixtures/$name.config" "$out" | sed -n 's/^> //p')
  fi
  # Every canonical line of the output is one of the input's.
  if [[ -n $(comm -13 <(xmllint --c14n "$fixtures/$name.config" | sort -u) <(xmllint --c14n "$out" | sort -u) | grep -v '<add' ) ]]; then
    echo "FAIL $name: output holds canonical lines the input does not"; fail=1
  fi
}
check sites "Site A"
check root_section "Site A"
# Nothing to drop: the same bytes.
cp "$fixtures/nothing_matches.config" "$work/nothing.out"
[[ $("$driver" "$work/nothing.out" "Site A") == "unchanged "* ]] && cmp -s "$work/nothing.out" "$fixtures/nothing_matches.config" \
  || { echo "FAIL nothing_matches: changed"; fail=1; }
((fail == 0)) && echo "cleanup canonical checks passed"
exit $fail
