#pragma once
// The timing of the line between the tool and the virtual controller: when
// each byte of the echo and of the reply arrives at the tool's end.
#include <QByteArray>

#include <chrono>
#include <vector>

class VirtualController;

struct LineOptions
{
    bool Echo = false; // the tool hears its own request (two-wire line)
    int PaceBaud = 0;  // bytes take their line time at this rate; 0: instant
    int EchoOnly = 0;  // the tool hears only this request (counted from 1): a one-off echo
};

struct TimedByte
{
    char Byte;
    std::chrono::steady_clock::time_point Due;
};

// A request that started on the line at requestStart: its echo bytes as they
// pass, then, after the request's own line time and the controller's delay,
// the reply bytes one by one.
std::vector<TimedByte> ScheduleAnswer(VirtualController& controller, const QByteArray& request,
                                      const LineOptions& line,
                                      std::chrono::steady_clock::time_point requestStart);

// Line time of one byte (start bit, 8 data bits, stop bit).
std::chrono::nanoseconds ByteTime(int baud);
