#!/bin/sh
# Maps a serial device of this machine (a pseudo-terminal the virtual
# controller serves, an adapter) to a COM port of a Wine prefix, so that a
# Windows build run under Wine opens it by the COM name.
#   scripts/wine-com.sh COM5 /dev/pts/3 [WINEPREFIX]
# The prefix defaults to $WINEPREFIX, else ~/.wine; it is made when missing.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 COMn DEVICE [WINEPREFIX]" >&2
    exit 2
fi
com=$(printf '%s' "$1" | tr 'A-Z' 'a-z')
device=$2
prefix=${3:-${WINEPREFIX:-$HOME/.wine}}
case $com in
    com[1-9]|com[1-9][0-9]|com[1-2][0-9][0-9]) ;;
    *) echo "$0: $1 is not a COM port name (COM1 to COM256)" >&2; exit 2 ;;
esac
if [ ! -c "$device" ]; then
    echo "$0: $device is not a character device" >&2
    exit 1
fi
if [ ! -d "$prefix/dosdevices" ]; then
    WINEPREFIX=$prefix WINEDEBUG=-all wineboot -i >/dev/null 2>&1
fi
# Wine looks the COM name up in dosdevices each time a program opens it.
ln -sfn "$device" "$prefix/dosdevices/$com"
echo "$prefix/dosdevices/$com -> $device"
