#!/usr/bin/env bash
# Runs a command under its own X server. Several test runs may start servers
# at once; each begins its search for a free display number at a different
# place so that they rarely race for the same one.
exec xvfb-run -a -n $((200 + $$ % 700)) -s "-screen 0 1280x1024x24" "$@"
