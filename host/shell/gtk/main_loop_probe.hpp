#pragma once
// A benchmark's view of the window's main thread: with QUORIX_TELU_MAIN_LOOP_PROBE=/absolute/file
// in the environment, a 1 ms timer of high priority runs on the main loop and writes down every
// stretch in which it could not run, one line each: when it ended (CLOCK_MONOTONIC, ms), how
// long it lasted (ms) and the main thread's CPU time in it (ms). The timer runs between any two
// other dispatches, so a stretch is one piece of main-thread work (or several back to back).

namespace quorix_telu {

// Main thread. Nothing without the variable.
void start_main_loop_probe();

}  // namespace quorix_telu
