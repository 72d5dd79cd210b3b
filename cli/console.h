// The console: the key wait after the usage screen.
#pragma once

namespace ondrix {

// Waits for one key press on the console itself, not on standard input, with no echo and no
// Enter, and restores the console's mode afterwards. Returns at once when there is no console.
void wait_for_key();

} // namespace ondrix
