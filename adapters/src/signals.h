// A hang-up, interrupt or termination is noted, not acted on at once: the
// step that runs sees it, ends its tool and returns, so that the staging
// directory is removed on the way out.
#pragma once

#include "adapters/src/status.h"

namespace adapter {

/// Installs the handlers; a write over a file size limit then fails with
/// EFBIG instead of killing the adapter.
void catch_signals();

/// The signal that arrived, or 0.
int caught_signal();

/// The end of a step that a signal stopped: 128 plus the signal, nothing
/// to say.
Status stopped_by_signal();

}  // namespace adapter
