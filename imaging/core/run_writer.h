// The one way an owner takes a writer from creation to a known result: drive
// it to its end, end it, and collect the status of both steps. Savers of every
// format (one file per page or one document per event) count a page only on
// this result.
#pragma once

class RstRoot;

// Takes the writer over: it is ended on every path, and a null or non-writer
// node gives -2. Returns 1 when the writer finished and ended without a
// failure, else the first failure: the writer's own status, a report raised
// while writing, or a failure recorded while ending. Never throws a status;
// the failure is left as the last status.
int rst_run_writer(RstRoot* writer);
