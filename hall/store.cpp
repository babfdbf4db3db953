/*
 * DESCRIPTION: Opens the store an address names (--db): sqlite:PATH or a
 * PostgreSQL address, postgresql://USER@HOST:PORT/NAME.
 */
#include "hall/store.h"

namespace hall {

std::unique_ptr<Store> open_store(const std::string &address)
{
    static const std::string sqlite = "sqlite:";
    if (address.rfind(sqlite, 0) == 0 && address.size() > sqlite.size())
        return open_sqlite_store(address.substr(sqlite.size()));
    for (const char *postgres : {"postgresql://", "postgres://"})
        if (address.rfind(postgres, 0) == 0) return open_postgres_store(address);
    throw StoreError("--db takes sqlite:PATH or postgresql://USER@HOST:PORT/NAME");
}

} // namespace hall
