"""The project's Python tools, one package: its programs run as modules with the repository
root on the module path (scripts/plot, scripts/cues and scripts/tune start them from anywhere)."""
