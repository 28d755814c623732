#pragma once

// Ends the event loop when the server is told to end (SIGTERM, SIGINT,
// SIGHUP), so that it saves its state on its way out. A second such signal
// ends it at once, as the default would; a signal it was started ignoring
// (nohup, a background job's Ctrl+C) stays ignored.
namespace QuitSignals {

// Once, after the application object is made.
void install();

} // namespace QuitSignals
