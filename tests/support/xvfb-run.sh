#!/usr/bin/env bash
# Runs a command under its own X server (xvfb-run -a). xvfb-run picks the
# display number by looking for a free lock file, which races when several
# test runs start servers at once: the loser then talks to the winner's server
# without its cookie. One machine-wide lock around the run removes the race;
# -o keeps it in flock itself, so a process the test leaves behind cannot hold it.
# QB_XVFB_SCREEN picks another screen size and depth. -noreset keeps the server
# from regenerating when a test's last client disconnects, which made the
# next connection in the same run fail now and then.
exec flock -o /tmp/quenbrath-xvfb.lock xvfb-run -a -s "-noreset -screen 0 ${QB_XVFB_SCREEN:-1280x1024x24}" "$@"
