#!/usr/bin/env bash
# Checks that the C++ files changed on this branch are laid out by the
# repository's .clang-format, with clang-format 14.
# Usage: scripts/check-format.sh [BASE]
#   Changed files are those that differ from BASE (a commit or branch; their
#   merge base with HEAD counts), including uncommitted and new files. Without
#   BASE: the merge base with the upstream branch; with no upstream, or nothing
#   committed beyond it, the last commit.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
if ! command -v "$formatter" >/dev/null 2>&1; then
    echo "check-format.sh: $formatter is missing; scripts/install-deps.sh installs it" >&2
    exit 1
fi
if [ ! -e .git ]; then
    echo "check-format.sh: not a git checkout, so there are no changed files to check"
    exit 0
fi

head=$(git rev-parse --verify HEAD)
if [ $# -gt 1 ]; then
    echo "usage: scripts/check-format.sh [BASE]" >&2
    exit 2
elif [ $# -eq 1 ]; then
    if ! git rev-parse --verify --quiet "$1^{commit}" >/dev/null; then
        echo "check-format.sh: '$1' names no commit" >&2
        exit 2
    elif ! base=$(git merge-base "$1" HEAD); then
        echo "check-format.sh: '$1' has no common history with HEAD" >&2
        exit 2
    fi
    described="$1"
elif base=$(git merge-base '@{upstream}' HEAD 2>/dev/null) && [ "$base" != "$head" ]; then
    described="the upstream branch"
elif base=$(git rev-parse --verify --quiet 'HEAD^'); then
    described="the last commit"
else
    # The first commit, or a shallow clone's only one: all of its files.
    base=$(git hash-object -t tree /dev/null)
    described="the last commit"
fi

files=()
while IFS= read -r -d '' file; do
    case "$file" in
        *.cpp | *.h | *.cc | *.hpp | *.cxx | *.hh) [ -f "$file" ] && files+=("$file") ;;
    esac
done < <(
    git diff -z --name-only --diff-filter=d "$base" --
    git ls-files -z --others --exclude-standard
)

if [ ${#files[@]} -eq 0 ]; then
    echo "check-format.sh: no C++ file changed since $described"
    exit 0
fi

unformatted=()
for file in "${files[@]}"; do
    "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done

if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format.sh: ${#unformatted[@]} of ${#files[@]} C++ files changed since $described are not laid out by .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "Fix them with: $formatter -i ${unformatted[*]}" >&2
    exit 1
fi
echo "check-format.sh: ${#files[@]} C++ files changed since $described are formatted"
