#!/bin/sh
# Stand-in for the board's programming script: installs the emulated board software
# with the programming tool beside it.
exec "$(dirname "$0")/rtkusb-program" "$@"
