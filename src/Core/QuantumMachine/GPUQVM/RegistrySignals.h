// The registry's handlers for fatal signals, installed once per process.
#pragma once

namespace registry_signals {

// Installs, on the first call in the process (a forked child counts as a new
// process; handlers it inherited stay as they are), a handler for each of
// SIGSEGV, SIGFPE, SIGILL, SIGABRT, SIGTERM and SIGINT whose disposition is the
// default one. A signal the host handles or ignores is left alone: the host may
// live on after it, so its devices must stay its own. The handler calls
// `release`, which must be async-signal-safe, puts back the default disposition
// and raises the signal again (a fault raised by the hardware instead recurs
// when the faulting instruction runs again).
void install_once(void (*release)());

}  // namespace registry_signals
