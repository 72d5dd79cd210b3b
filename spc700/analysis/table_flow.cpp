// The table analysis's flow, followed: the follower's loop with the flow's hooks, compiled in a
// file of its own so that every round, fresh or growing, runs the same code.
#include "table_flow.h"

namespace spc700::table_analysis {

void Flow::follow_from(std::uint16_t address) {
    follower_.follow(address);
    follower_.run();
}

} // namespace spc700::table_analysis
