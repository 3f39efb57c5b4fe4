# The fleet: stations files, the store, the reports, the parallel runs.
nm40_add_core_test(test_fleet_run fleet/test_fleet_run.cpp)
nm40_add_core_test(test_stations_file fleet/test_stations_file.cpp)
nm40_add_core_test(test_fleet_report fleet/test_fleet_report.cpp)
