// Timestamped marks for the benchmarks in bench/. When the environment
// variable QV_BENCH_TRACE names a file, the console appends one line per mark
// to it: "<CLOCK_MONOTONIC nanoseconds> <mark> <line>", where the mark is
// "registered" (the first line button drawn available: an account is
// registered and the window shows it) or "ringing" (a line button drawn
// ringing, once per incoming call). Without the variable nothing is written
// and a call costs one test of a cached value. Start-up steps are marked too
// (see StartupStep).
#pragma once

namespace BenchTrace {

// Called by the main window each time it draws a line button.
void LineDrawn(int line, bool ringing, bool available);

// A step of the start-up reached ("main", "init", "databases", "startup",
// "sip", "shown"): the benchmark's start-up figure broken down. After "sip",
// "sip-prepared" or "sip-prepared-late" tells whether the SIP engine's
// preparation had ended when its first instance was made; the number is how
// long that instance waited for it, in milliseconds.
void StartupStep(const char* step, int value = 0);

} // namespace BenchTrace
