/*
 * DESCRIPTION: What the inspection module asks of the global memory module: to
 * forget every block of an earlier run.
 */
#pragma once

namespace plat::kernel {
void reset_global_memory();
int live_global_blocks();
} // namespace plat::kernel
