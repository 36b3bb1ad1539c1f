"""The FIR tables' designer and its head model."""
