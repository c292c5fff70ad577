// Ctrl-Break on Linux: SIGINT, taken once. SIGTERM and SIGHUP are taken like
// the first Ctrl-Break, so that a stopped BBS event finishes the current
// upload and leaves the list untouched.
//
// Signal dispositions change only through these functions: a child start
// then knows that it must read them again (see child_process.cpp).
#pragma once

namespace dos {

/// Installs `handler` for SIGINT, SIGTERM and SIGHUP and unblocks the three
/// (they may come blocked from what started us). Each is reset to the
/// default action before the handler runs (SA_RESETHAND), so a second
/// signal of the same kind ends the process at once.
void install_break_handler(void (*handler)(int));

/// A write past the file size limit (RLIMIT_FSIZE) fails with EFBIG and is
/// reported like a full disk, instead of SIGXFSZ ending the process with
/// the lists half written; a write to a pipe that nobody reads any more
/// (a cron job's mailer gone, `| head`) fails with EPIPE instead of SIGPIPE
/// ending the run half way. Children get the default actions back.
void ignore_write_signals();

/// SIGCHLD to its default action, so that the children's exit statuses
/// are kept for us to wait for.
void put_child_signal_back();

/// After the first break signal: make a second one of any of the three
/// end the process, as a second Ctrl-Break does. Async-signal-safe.
void reset_break_signals();

/// Calls `handler` when the terminal changes its size (SIGWINCH, restarting
/// interrupted calls); a null handler puts the default action back.
void catch_window_resize(void (*handler)(int));

/// How many times the functions above have changed a disposition.
int signal_changes();

}  // namespace dos
