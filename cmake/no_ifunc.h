// Included first in every Windows translation unit. Windows loads no function chosen by the
// processor at load time (no ifunc), so code that asks for builds of several instruction
// sets is built once there, for the baseline the compiler targets.
#pragma once
#define target_clones(...) unused
