// The time limit of a started program. A program that hangs (a prompt it
// found some way to wait on, a scanner stuck on a file) must not stop an
// unattended run for ever: at the limit its whole session, and so whatever
// it started, is ended, with SIGTERM first and SIGKILL after a grace period.
#pragma once

#include <sys/types.h>

namespace dos {

/// The clock of one child, the leader of its own session.
struct SessionLimit {
  pid_t session = -1;
  long next_ms = -1;  // when the next signal is due; -1: none
  int grace_ms = 0;
  int signals_sent = 0;
};

/// Starts the clock: `seconds` (0: no limit) from now.
SessionLimit session_limit_start(pid_t session, int seconds, int grace_ms);

/// Milliseconds until the next signal is due (0 when it is due now), or -1
/// when none will be sent.
int session_limit_wait_ms(const SessionLimit& limit);

/// Sends the signal that is due, if any: SIGTERM at the limit, SIGKILL once
/// the grace period has passed too.
void session_limit_check(SessionLimit* limit);

/// True once the limit was reached.
inline bool session_limit_reached(const SessionLimit& limit) { return limit.signals_sent > 0; }

/// Sends `sig` to every process of the session `session`, also to those in
/// process groups of their own.
void end_session(pid_t session, int sig);

/// Milliseconds on the monotonic clock.
long monotonic_ms();

}  // namespace dos
