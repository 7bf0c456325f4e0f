#!/usr/bin/env bash
# Builds a service and the RS-485 stand-in, starts the stand-in on the
# services' default socket with a simulated device, and runs the service in
# the foreground until Ctrl-C:
#   scripts/run.sh [skylet]
#   scripts/run.sh wattlet [compoway|modbus]   (the KM50's protocol; default compoway)
# With --tty DEVICE, Buslet takes the stand-in's place and carries channel 1
# on that serial port, to a real device:
#   scripts/run.sh skylet --tty /dev/ttyUSB0
#   scripts/run.sh wattlet --tty /dev/serial/by-id/usb-FTDI_...-if00-port0
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 [skylet | wattlet [compoway|modbus]] [--tty DEVICE]" >&2
  exit 2
}
service=Skylet
protocol=compoway
tty=
if [ $# -gt 0 ] && [ "$1" != --tty ]; then
  case "$1" in
    skylet | Skylet) service=Skylet ;;
    wattlet | Wattlet) service=Wattlet ;;
    *) usage ;;
  esac
  shift
fi
if [ "$service" = Wattlet ] && [ $# -gt 0 ] && [ "$1" != --tty ]; then
  protocol=$1
  shift
fi
case "$protocol" in
  compoway | modbus) ;;
  *) usage ;;
esac
if [ $# -gt 0 ]; then
  [ "$1" = --tty ] && [ $# -eq 2 ] || usage
  tty=$2
fi

bash scripts/install-deps.sh
# The preset "default" (CMakePresets.json) builds in build, without tests.
cmake --preset default >/dev/null
if [ -n "$tty" ]; then
  line_service=Buslet
else
  line_service=rs485_stand_in
fi
cmake --build --preset default -j"$(nproc)" --target "$service" "$line_service"

if [ -n "$tty" ]; then
  # Channel 1 on the given port; Buslet logs every exchange (LogLevel 0).
  settings=build/BusletSetting.xml
  cat >"$settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<BusletSetting>
  <Channel1Device>$tty</Channel1Device>
  <LogLevel>0</LogLevel>
</BusletSetting>
EOF
  ./build/Buslet --settings "$settings" >/dev/null 2>build/Buslet.err &
  line_pid=$!
  described="Buslet on $tty as channel 1 (settings $settings, log Buslet.log beside the service's)"
  failed="Buslet did not start"
else
  # Skylet finds a weather sensor on channel 1 (slave address 1, baud-rate
  # setting 2, serial-parameter setting 0), Wattlet a KM50 on channel 2
  # (address 1, baud code 3, serial-parameter setting 4). The other channels
  # have no device: as on a real line, a frame there, or one the device does
  # not answer, gets its "no answer" reply after the line time-out the record
  # asks for (500 ms, or a scan's shorter one).
  case "$service" in
    Skylet) devices=(--device 1:weather:1:2:0)
      described="weather sensor (address 1, baud 2, param 0) on channel 1, no device on 2 and 3" ;;
    Wattlet) devices=(--device "2:km50:$protocol:1:3:4")
      described="KM50 ($protocol, address 1, baud 3, param 4) on channel 2, no device on 1 and 3" ;;
  esac
  # Every frame and reply the stand-in sees goes to this file, one line each.
  records=build/rs485_stand_in.records
  ./build/tools/rs485_stand_in/rs485_stand_in "${devices[@]}" --silence-ms 500 \
    --record-log "$records" 2>build/rs485_stand_in.err &
  line_pid=$!
  described="RS-485 stand-in: $described; records in $records"
  failed="RS-485 stand-in did not start"
fi
for _ in $(seq 50); do
  [ -S /mnt/system/orvanecom/orvane.com ] && break
  kill -0 "$line_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -S /mnt/system/orvanecom/orvane.com ]; then
  echo "$described"
else
  if [ -n "$tty" ]; then
    failed="$failed ($(cat build/Buslet.err))"
  else
    failed="$failed ($(cat build/rs485_stand_in.err))"
  fi
  echo "$failed; device commands will fail without it." >&2
  line_pid=
fi

echo "Starting $service; its log file is $service.log under" \
  "/media/sdcard/lumhaven/Log/Tool (or /tmp/lumhaven/Log/Tool). Ctrl-C stops it."
"./build/$service" &
pid=$!
stop() {
  kill -TERM "$pid" 2>/dev/null || true
}
# The service stops in order on SIGTERM; Ctrl-C is turned into that.
trap stop INT TERM
status=0
while kill -0 "$pid" 2>/dev/null; do
  wait "$pid" || status=$?
done
if [ -n "$line_pid" ]; then
  kill -TERM "$line_pid" 2>/dev/null || true
  wait "$line_pid" 2>/dev/null || true
fi
exit "$status"
