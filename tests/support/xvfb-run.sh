#!/usr/bin/env bash
# Runs a command under its own X server (xvfb-run -a). xvfb-run picks the
# display number by looking for a free lock file, which races when several
# test runs start servers at once: the loser then talks to the winner's server
# without its cookie. One machine-wide lock around the run removes the race.
exec flock /tmp/quenbrath-xvfb.lock xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
