/*
 * DESCRIPTION: Movable global memory: GlobalAlloc hands out a handle to a block
 * owned by a handle table, GlobalLock gives its address, GlobalFree releases it.
 * Blocks never move here, but the lock count is kept so that freeing works as the
 * platform says whatever the locks.
 */
#include <cstddef>
#include <vector>

#include "platform/api.h"
#include "platform/internal/handles.h"
#include "platform/kernel/memory.h"

namespace plat::kernel {
namespace {

struct Block {
    std::vector<std::byte> bytes;
    int locks = 0;
};

HandleTable<Block> &blocks()
{
    static HandleTable<Block> table{Kind::Global};
    return table;
}

} // namespace

void reset_global_memory() { blocks().clear(); }
int live_global_blocks() { return int(blocks().size()); }

} // namespace plat::kernel

HGLOBAL GlobalAlloc(UINT, DWORD size)
{
    /* Blocks are always zeroed: GMEM_ZEROINIT asks for what every block gets anyway. */
    auto block = std::make_unique<plat::kernel::Block>();
    block->bytes.resize(size);
    return HGLOBAL(plat::kernel::blocks().add(std::move(block)));
}

void *GlobalLock(HGLOBAL memory)
{
    plat::kernel::Block *b = plat::kernel::blocks().get(memory);
    if (b == nullptr || b->bytes.empty()) return nullptr;
    ++b->locks;
    return b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    plat::kernel::Block *b = plat::kernel::blocks().get(memory);
    if (b == nullptr || b->locks == 0) return FALSE;
    --b->locks;
    return b->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) { return plat::kernel::blocks().take(memory) ? nullptr : memory; }
