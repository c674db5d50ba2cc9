// The device layer's start and stop (the last layer of NET_DVR_Init): it
// owns its parts and starts and stops them in order, so that none of them
// reaches back up to it.
#pragma once

namespace sol {

// Starts the device layer: the records' share (the packet pool, the online
// table, the global event mailbox; DvrRecord.h), the exception-callback
// dispatcher (DvrEvents.h), the main and session-listen threads, and the
// session layer's handler of announcements. 0, or -1 (nothing left behind;
// a pool that cannot be allocated sets last error 1, a thread that cannot
// start 2).
int dvr_init();
// Stops the device layer: the session-listen and main threads, every live
// view and playback, every network record (listed or not), the dispatcher
// (waiting for a callback that runs; undelivered events are dropped), then
// the table, the mailbox and the pool. Record-folder handles stay valid.
void dvr_cleanup();

}  // namespace sol
