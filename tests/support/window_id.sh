#!/usr/bin/env bash
# window_id.sh SECONDS SEARCH-ARGUMENTS...: the first window that
# "xdotool search SEARCH-ARGUMENTS" finds within SECONDS, looked for afresh
# every tenth of a second. A search with --sync dies of an X error when a
# window goes while it walks the tree, and the player makes and drops
# windows of its own behind its setup dialog as it prepares its graphics.
deadline=$((SECONDS + $1))
shift
while [ "$SECONDS" -lt "$deadline" ]; do
  id=$(xdotool search "$@" 2>/dev/null | head -n 1)
  if [ -n "$id" ]; then
    echo "$id"
    exit 0
  fi
  sleep 0.1
done
exit 1
