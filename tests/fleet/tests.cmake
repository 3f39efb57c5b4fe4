# The fleet: stations files, the store, the reports, the parallel runs.
