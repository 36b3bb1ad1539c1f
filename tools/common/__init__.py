"""The output rules every Python tool writes a named file by."""
