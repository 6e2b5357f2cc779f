#pragma once

namespace tv {

// Turns SIGTERM, SIGINT and SIGHUP into an orderly end from wherever the program is: every
// event loop that runs (the main one and those of modal windows) is left, and loops started
// afterwards return at once, so start-up and modal windows unwind and the caller shuts down
// as usual (connections closed, the private database server released). Every signal is
// honoured, not only the first. Call once, after the application object exists.
void quit_on_termination_signals();

// True once a termination signal has arrived.
bool termination_requested();
// The status to end with after one: 128 + the signal's number, as a shell reports it.
int termination_exit_status();

}
