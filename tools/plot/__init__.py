"""The response plots and the localisation check."""
