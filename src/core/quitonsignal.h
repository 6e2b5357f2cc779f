#pragma once

namespace tv {

// Turns SIGTERM, SIGINT and SIGHUP into a normal end of the event loop, so the program
// closes its connections and releases the private database server instead of leaving it
// running behind. Call once, after the application object exists.
void quit_on_termination_signals();

}
