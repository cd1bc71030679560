// The registry's handlers for fatal signals, installed once per process.
#pragma once

namespace registry_signals {

// Installs, on the first call in the process (a forked child counts as a new
// process; handlers it inherited stay as they are), a handler for SIGSEGV, SIGFPE,
// SIGILL, SIGABRT and SIGTERM, and for SIGINT while its disposition is the
// default; a signal whose disposition is "ignore" is left alone. The handler
// calls `release`, which must be async-signal-safe, puts back the disposition
// that was there before and raises the signal again (a fault raised by the
// hardware instead recurs when the faulting instruction runs again).
void install_once(void (*release)());

}  // namespace registry_signals
