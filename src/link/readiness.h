#pragma once
// The readiness wait: after new settings the controller reports through
// parameter 530 when it has applied them. Configuration writes, the
// parameters page and the image jobs all wait here.
#include "link/job.h"

// Waits until parameter 530 reports ready ("000001"): 25 s without polling
// when the controller lacks it (or at once with skipIfUnsupported), at most
// 40 s polling when it reports busy. The wait reports on the context's
// progress, stops at its cancel flag and tells its WaitDisplay when it starts
// showing progress and when it gives the display back.
// The outcome: Ok when the controller reported ready (or was given its
// time); a failed readiness read (Kind Error, the message introduced as
// coming from the wait); ReadinessUnconfirmed (Kind Warning, no message: the
// caller names what was written) when it still reported busy when the wait
// ran out or was cancelled.
JobOutcome WaitForDevice(JobContext& context, bool skipIfUnsupported);
