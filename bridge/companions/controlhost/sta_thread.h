// The host thread: one single-threaded apartment with a message loop, started by the
// first request and living until the process ends. Requests from other threads queue
// for it; a request made on it runs at once.
#pragma once

#include "requests.h"

namespace zq::controlhost {

// Creates the queue's wake event; false when it cannot be made.
bool initializeStaThread();

// Runs the request on the host thread and returns when it is done. False when the
// host thread cannot be started (the request did not run).
bool runOnSta(CreateControlRequest& request);
bool runOnSta(CreateInstanceRequest& request);
bool runOnSta(AttachControlRequest& request);

}  // namespace zq::controlhost
