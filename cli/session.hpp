#pragma once
#include <istream>
#include <ostream>

// Session mode: one JSON request per input line, {"cmd": ..., "args": {...}}
// with an optional "id" that is echoed back; one JSON answer per output line,
// {"ok": value} or {"error": "text"}, written as each command completes.
// Returns when the input ends and every answer has been written.
void run_session(std::istream& in, std::ostream& out);
