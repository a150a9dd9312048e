#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over the files changed since a base commit, in the engine
# folders: what the branch committed since it left the base, what is changed in the
# working tree, and files not yet added to git. Any finding in those files fails, on a
# changed line or not: a new member can make an old line of its class a finding.
#   tidy-diff.sh <build folder> <base commit> <jobs> <folders, joined by "|">
# clang-tidy-diff tidies each changed file as its own unit (a header with a compile
# command borrowed from a neighbour) and shows the findings inside each hunk: the
# hunks carry the whole file as context.
set -euo pipefail
build=$1 base=$2 jobs=$3 folders=$4
cd "$(dirname "$0")/.."
if ! since=$(git merge-base "$base" HEAD 2>/dev/null); then
  echo "tidy-diff: no common history with TIDY_BASE=$base" >&2
  exit 2
fi
mkdir -p "$build"
patch="$build/tidy-diff.patch" log="$build/tidy-diff.log"
whole=-U1000000000
git diff "$whole" --no-color --no-ext-diff "$since" -- >"$patch"
# New files join as wholly added; --no-index ends with 1 when the files differ.
git ls-files -z --others --exclude-standard | while IFS= read -r -d '' file; do
  git diff "$whole" --no-color --no-index -- /dev/null "$file" >>"$patch" || [ $? -eq 1 ]
done
# clang-tidy-diff itself ends with 0 whatever clang-tidy found: its output tells.
clang-tidy-diff-14.py -p1 -path "$build" -j "$jobs" -quiet -clang-tidy-binary clang-tidy-14 \
  -regex "($folders)/.*\.(c|cpp|h)" <"$patch" >"$log" 2>&1 || { cat "$log"; exit 1; }
if grep -q -E '(error|warning):|^Failed:|^Terminated by timeout' "$log"; then
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(error|warning):|^Failed:|^Terminated by timeout'
  exit 1
fi
grep -q 'No relevant changes found' "$log" && echo "tidy-diff: nothing changed in the engine folders since $base" ||
  echo "tidy-diff: the files changed since $base are clean"
