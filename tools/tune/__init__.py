"""The tuning console's server."""
