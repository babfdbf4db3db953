/*
 * DESCRIPTION: Where the hall keeps its games: one small interface, with SQLite
 * (store_sqlite.cpp, the default) or PostgreSQL (store_postgres.cpp) behind
 * it, opened from the --db address.
 * Every call may come from any of the server's threads at once; a store that
 * cannot answer throws StoreError (the service answers 503).
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hall {

/* One verified game, as --verify told it. */
struct Game {
    int64_t id = 0; /* the store's; 0 until stored */
    std::string sha256;
    std::optional<std::string> name; /* UTF-8; none when no name box was shown */
    int64_t score = 0;
    int level = 0;
    bool passage = false;
    int men = 0;
    int speed = 0;
    int levelWait = 0;
    int64_t clock = 0;
    int64_t gameMs = 0;
    std::string ended;
    std::string version;
    int64_t received = 0; /* Unix milliseconds when first stored */
};

/* A table: the entries of one speed or all, of one day's game or all time,
   best score first and, for an equal score, the one stored first. */
struct Table {
    std::optional<int> speed;
    std::optional<int64_t> clock; /* a day's game: its clock */
    int limit = 100;
};

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;
    /* Stores the game and its recording unless a game of the same sha256 is
       held; gives the game held, and whether it was stored now. */
    virtual std::pair<Game, bool> add(const Game &game, const std::string &recording) = 0;
    virtual std::optional<Game> find(const std::string &sha256) = 0;
    virtual std::vector<Game> list(const Table &table) = 0;
    /* The place of a held game in a table (1 the best); the table's limit is not used. */
    virtual int64_t rank(const Game &game, const Table &table) = 0;
    virtual std::optional<std::string> recording(int64_t id) = 0;
};

/* A store from its address: sqlite:PATH, or postgresql://USER@HOST:PORT/NAME
   (any address libpq takes, postgres:// too). Throws StoreError, saying why
   but never the address, which may hold a password. */
std::unique_ptr<Store> open_store(const std::string &address);
std::unique_ptr<Store> open_sqlite_store(const std::string &path);
std::unique_ptr<Store> open_postgres_store(const std::string &address);

} // namespace hall
