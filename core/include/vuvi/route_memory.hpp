#pragma once
// The route memory: every private address at which a drone answered, kept so
// that drones on networks beyond the computer's own are found again after a
// restart.

namespace vuvi {

// What the start-up of the program and of a `vuvictl` session does: take the
// default file location in the data directory, when there is one, and load
// the routes from it.
void open_default_route_memory();

}  // namespace vuvi
