#!/usr/bin/env bash
# Runs a command inside a private desktop session: its own PulseAudio daemon, with a
# null sink ("speakers") as the default output and a pipe source ("mic", 16 kHz mono,
# fed through $VOCARIM_MIC_FIFO) as the default input, and with --x an Xvfb display
# and a D-Bus session bus as well. Everything it starts is stopped when the command ends.
#
#   scripts/session.sh [--x] COMMAND [ARGS...]
set -euo pipefail

with_x=0
if [[ "${1:-}" == "--x" ]]; then
  with_x=1
  shift
fi

session_dir=$(mktemp -d /tmp/vocarim-session.XXXXXX)
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$session_dir"
  exit "$status"
}
trap cleanup EXIT INT TERM

export XDG_RUNTIME_DIR="$session_dir/run"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
export PULSE_STATE_PATH="$session_dir/pulse-state"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
export VOCARIM_MIC_FIFO="$session_dir/mic.fifo"
# Settings that the toolkit keeps (the file dialog's last folder) stay inside the session.
export XDG_CONFIG_HOME="$session_dir/config"
# Speech profiles and models a test makes stay in the session too.
export XDG_DATA_HOME="$session_dir/data"
mkdir -p "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
chmod 700 "$XDG_RUNTIME_DIR"

cat > "$session_dir/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=speakers rate=48000 sink_properties=device.description=Speakers
load-module module-pipe-source source_name=mic file=$VOCARIM_MIC_FIFO format=s16le rate=16000 channels=1 source_properties=device.description=Microphone
set-default-sink speakers
set-default-source mic
PA
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
  --disable-shm=yes -F "$session_dir/default.pa" --log-target=file:"$session_dir/pulse.log" &
pids+=($!)
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "session: the PulseAudio daemon did not start" >&2
  cat "$session_dir/pulse.log" >&2 || true
  exit 1
fi

if [[ $with_x -eq 1 ]]; then
  # Xvfb picks a free display itself and names it on the file given as -displayfd.
  # -noreset: the server stays as it is when its last client leaves.
  Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$session_dir/display" >"$session_dir/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [[ -s "$session_dir/display" ]] && break
    sleep 0.1
  done
  if [[ ! -s "$session_dir/display" ]]; then
    echo "session: Xvfb did not start" >&2
    cat "$session_dir/xvfb.log" >&2 || true
    exit 1
  fi
  export DISPLAY=":$(head -n 1 "$session_dir/display")"
  eval "$(dbus-launch --sh-syntax)"
  pids+=("$DBUS_SESSION_BUS_PID")
fi

"$@"
