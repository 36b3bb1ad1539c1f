@echo off
rem Stand-in for the board's programming script: installs the emulated board
rem software with the programming tool beside it.
"%~dp0rtkusb-program.exe" %*
