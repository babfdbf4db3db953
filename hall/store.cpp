/*
 * DESCRIPTION: Opens the store an address names (--db): sqlite:PATH.
 */
#include "hall/store.h"

namespace hall {

std::unique_ptr<Store> open_store(const std::string &address)
{
    static const std::string sqlite = "sqlite:";
    if (address.rfind(sqlite, 0) == 0 && address.size() > sqlite.size())
        return open_sqlite_store(address.substr(sqlite.size()));
    throw StoreError("--db takes sqlite:PATH");
}

} // namespace hall
