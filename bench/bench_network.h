#pragma once
// The network rows of the benchmark: a configuration read through a device
// server (ser2net) in both modes, against pyserial's own network clients.
class QString;

// folder: where the operations may write files; scriptDir: where
// reference_exchanges.py is.
void BenchNetwork(const QString& folder, const QString& scriptDir);
