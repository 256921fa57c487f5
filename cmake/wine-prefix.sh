#!/bin/sh
# wine-prefix.sh start|stop PREFIX: makes a fresh wine prefix for one test run and keeps one
# wineserver for all its programs (a program then starts in well under a second instead of
# one to two), or stops that wineserver and every program still running in the prefix.
set -eu
action=$1
export WINEPREFIX=$2 WINEDEBUG=-all LANG=C.UTF-8
wineserver=/usr/lib/wine/wineserver
case $action in
  start)
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # Persistent: the server outlives each program, and ends 10 minutes after the last one even
    # when the stop step never runs.
    # The server and the services wineboot starts outlive this script: they must not hold its
    # output open, or the caller would wait for them.
    "$wineserver" -p600 </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1
    ;;
  stop)
    "$wineserver" -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine-prefix.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac
