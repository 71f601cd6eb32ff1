#!/usr/bin/env bash
# The player's folders on a disk that is full or read-only (a small tmpfs,
# mounted here, so as root only): a screenshot, the records and the replays
# that cannot be written whole leave no file, partial or whole, under their
# names and no temporary, keep the old file as it was, say in one line which
# file and the system's reason, and the game goes on.
#   bash full_disk.sh BUILD_DIR SOURCE_DIR
set -uo pipefail

BUILD=$(cd "${1:?usage: full_disk.sh BUILD_DIR SOURCE_DIR}" && pwd)
SOURCE=$(cd "${2:?usage: full_disk.sh BUILD_DIR SOURCE_DIR}" && pwd)
GAME="$BUILD/ravolt"

echo_() { echo "full_disk: $*"; }
skip() { echo_ "SKIPPED: $*"; exit 77; }
[ -x "$GAME" ] || skip "$GAME does not exist"
[ -s "$BUILD/game2.dat" ] || skip "$BUILD/game2.dat is missing (default content not generated)"
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
[ "$(id -u)" -eq 0 ] || skip "mounting a small tmpfs needs root"

WORK=$(mktemp -d /tmp/ravolt-disk.XXXXXX)
DISK="$WORK/disk"
mkdir -p "$DISK"
mount -t tmpfs -o size=512k,mode=0755 tmpfs "$DISK" 2>"$WORK/mount.log" || { rm -rf "$WORK"; skip "cannot mount a tmpfs: $(cat "$WORK/mount.log")"; }
XVFB_PID=""
GAME_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  umount "$DISK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo_ "FAILED: $*"; failures=$((failures + 1)); }
ok() { echo_ "ok: $*"; }

source "$SOURCE/tests/scripts/lib/xvfb.sh"
source "$SOURCE/tests/scripts/lib/game_window.sh"
start_xvfb 651 720 1024x768x24 "$WORK/xvfb.log" || skip "$XVFB_ERROR"

mkdir -p "$WORK/config" "$DISK/data/ravolt/replays" "$DISK/pictures/Ravolt"
printf 'XDG_PICTURES_DIR="%s/pictures"\n' "$DISK" >"$WORK/config/user-dirs.dirs"
RECORDS="$DISK/data/ravolt/records"
# An old records file that must stay as it is (a track the data does not have).
printf '9 00000000000000ab 500 - no 2025-01-01\n' >"$RECORDS"
cp "$RECORDS" "$WORK/records.before"

start_game() {
  LOG="$WORK/$1.log"
  (exec env XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$DISK/data" SDL_AUDIODRIVER=dummy \
     "$GAME" --data "$BUILD") >"$LOG" 2>&1 &
  GAME_PID=$!
  await_game_window
}
end_game() {
  kill -TERM "$GAME_PID"
  for _ in $(seq 100); do kill -0 "$GAME_PID" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$GAME_PID" 2>/dev/null
  wait "$GAME_PID"
  status=$?
  GAME_PID=""
}
# Nothing of ours but the old records, the lock and the folders.
litter() {
  find "$DISK/data" "$DISK/pictures" -type f ! -path "$RECORDS" ! -name '.records.lock' ! -name '.track*-best.rvr.lock'
}

# $1: the case's name, $2: the reason's words. A shot on the front page, then
# a race ended by SIGTERM (records and replay written on the way out).
attempt() {
  local name=$1 reason=$2
  if ! start_game "$name"; then fail "$name: no window"; return; fi
  sleep 6
  xdotool key F12
  sleep 2
  kill -0 "$GAME_PID" 2>/dev/null || fail "$name: the game ended after the failed screenshot"
  for _ in 1 2 3 4 5; do click 604 140; sleep 0.4; done
  xdotool keydown Up; sleep 2; xdotool keyup Up
  end_game
  local shot replay
  shot=$(grep -c "cannot write the screenshot $DISK/pictures/Ravolt/ravolt-.*\.png: $reason" "$LOG")
  replay=$(grep -c "track1-last.rvr.*$reason" "$LOG")
  if [ "$status" -ne 0 ]; then
    fail "$name: status $status: $(head -c 400 "$LOG")"
  elif [ "$shot" -ne 1 ]; then
    fail "$name: the screenshot's failure not said once with its reason: $(head -c 600 "$LOG")"
  elif [ "$replay" -ne 1 ]; then
    fail "$name: the replay's failure not said once with its reason: $(head -c 600 "$LOG")"
  elif grep -q "^$DISK/pictures" "$LOG"; then
    fail "$name: a screenshot was reported as saved: $(grep "^$DISK" "$LOG")"
  elif [ -n "$(litter)" ]; then
    fail "$name: files left: $(litter)"
  elif ! cmp -s "$RECORDS" "$WORK/records.before"; then
    fail "$name: the old records file changed"
  else
    ok "$name: nothing left, the old records whole, status 0; said: $(grep -E "$reason" "$LOG" | tr '\n' '|')"
  fi
}

# Full: a filler takes all the room there is.
dd if=/dev/zero of="$DISK/filler" bs=4k 2>/dev/null
attempt "a full disk" "No space left on device"
rm -f "$DISK/filler"
# Read-only.
mount -o remount,ro "$DISK" || fail "cannot make the tmpfs read-only"
attempt "a read-only disk" "Read-only file system"
mount -o remount,rw "$DISK"

echo_ "$failures failed"
[ $failures -eq 0 ] && echo_ PASSED
exit $((failures > 0))
