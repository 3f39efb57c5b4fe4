#pragma once
// The fleet rows of the benchmark: nm40-cli fleet backup over 1, 8 and 64
// stations, each a virtual controller paced at 9600 baud behind its own
// device server (ser2net, its default settings), against one station's own
// save-image.
class QString;

// folder: where the stores and files may go; binDir: where nm40-cli is.
void BenchFleet(const QString& folder, const QString& binDir);
