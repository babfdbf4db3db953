/*
 * DESCRIPTION: The hall's store in one SQLite file, in WAL mode: the games
 * table (what a table lists, with its indexes) and the recordings beside it,
 * one connection behind a mutex, every statement prepared with parameters.
 * Each game is committed with a full sync before the hall answers 201, so an
 * answered game survives a kill of the process (and a power cut).
 */
#include <sqlite3.h>

#include <chrono>
#include <mutex>

#include "hall/store.h"

namespace hall {

namespace {

// Run on each open: IF NOT EXISTS leaves tables already there as they are, so a column changed
// here does not reach an existing file. The indexes put the columns a table may fix (speed, clock)
// first, then score DESC, id, the order list() asks for, so rows can be read in order without a
// sort.
const char *const kSchema = R"(
CREATE TABLE IF NOT EXISTS games (
    id INTEGER PRIMARY KEY,
    sha256 TEXT NOT NULL UNIQUE,
    name TEXT,
    score INTEGER NOT NULL,
    level INTEGER NOT NULL,
    passage INTEGER NOT NULL,
    men INTEGER NOT NULL,
    speed INTEGER NOT NULL,
    level_wait INTEGER NOT NULL,
    clock INTEGER NOT NULL,
    game_ms INTEGER NOT NULL,
    ended TEXT NOT NULL,
    version TEXT NOT NULL,
    received INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS recordings (
    game_id INTEGER PRIMARY KEY REFERENCES games(id),
    body BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS games_by_score ON games(score DESC, id);
CREATE INDEX IF NOT EXISTS games_by_speed ON games(speed, score DESC, id);
CREATE INDEX IF NOT EXISTS games_by_day ON games(clock, score DESC, id);
CREATE INDEX IF NOT EXISTS games_by_day_and_speed ON games(clock, speed, score DESC, id);
)";

// The order is a contract with game_of, which reads these columns by position, id at 0 to received
// at 13: change both together.
const char *const kColumns =
    "id, sha256, name, score, level, passage, men, speed, level_wait, clock, game_ms, ended, version, received";

/* A prepared statement, finalized when it goes. */
class Statement {
public:
    Statement(sqlite3 *db, const std::string &sql) : db_(db)
    {
        // A constructor that throws runs no destructor, but SQLite leaves stmt_ null when
        // preparing fails, so nothing is left to finalize.
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int i, int64_t v)
    {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement &bind(int i, const std::string &v)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the caller's string need not live
        // until step().
        check(sqlite3_bind_text(stmt_, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement &bind(int i, const std::optional<std::string> &v)
    {
        // No name is stored as NULL, while an empty name stays an empty text; text() keeps the two
        // apart on the way back.
        if (v) return bind(i, *v);
        check(sqlite3_bind_null(stmt_, i));
        return *this;
    }
    Statement &bind_blob(int i, const std::string &v)
    {
        check(sqlite3_bind_blob64(stmt_, i, v.data(), sqlite3_uint64(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    /* The next row; false when there is none. */
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::optional<std::string> text(int column) const
    {
        // The type is asked before the value is fetched, since a null pointer alone would not tell
        // NULL from a value of no bytes.
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        // Read as a blob, so one function serves both text columns and recordings; the length
        // comes from SQLite, so zero bytes inside are kept. An empty blob gives a null pointer,
        // hence the "" below.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_blob(stmt_, column));
        return std::string(p ? p : "", size_t(sqlite3_column_bytes(stmt_, column)));
    }

private:
    void check(int rc) const
    {
        if (rc != SQLITE_OK) throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
    }
    sqlite3 *db_;
    sqlite3_stmt *stmt_ = nullptr;
};

// Needs a statement selecting kColumns whose last step() returned true. The strings are copied
// out, so the Game outlives the statement.
Game game_of(const Statement &s)
{
    Game g;
    g.id = s.integer(0);
    g.sha256 = s.text(1).value_or("");
    g.name = s.text(2);
    g.score = s.integer(3);
    g.level = int(s.integer(4));
    g.passage = s.integer(5) != 0;
    g.men = int(s.integer(6));
    g.speed = int(s.integer(7));
    g.levelWait = int(s.integer(8));
    g.clock = s.integer(9);
    g.gameMs = s.integer(10);
    g.ended = s.text(11).value_or("");
    g.version = s.text(12).value_or("");
    g.received = s.integer(13);
    return g;
}

/* The condition of a table, its parameters numbered from FIRST. */
std::string where_of(const Table &t, int first)
{
    // Only parameter numbers enter the SQL, never values. With speed and clock both set and first
    // 3, this gives " AND speed = ?3 AND clock = ?4"; the leading AND needs a condition before it.
    std::string w;
    if (t.speed) w += " AND speed = ?" + std::to_string(first++);
    if (t.clock) w += " AND clock = ?" + std::to_string(first++);
    return w;
}

// Binds in the same order as where_of numbers, speed before clock, and returns the next free
// number: 3 when both are set and first is 1.
int bind_table(Statement &s, const Table &t, int first)
{
    if (t.speed) s.bind(first++, int64_t(*t.speed));
    if (t.clock) s.bind(first++, *t.clock);
    return first;
}

// The public methods hold mutex_ from start to end, as the statements share one connection. The
// private helpers do not lock: they count on the caller, and locking again would deadlock,
// std::mutex not being recursive.
class SqliteStore : public Store {
public:
    explicit SqliteStore(const std::string &path)
    {
        // NOMUTEX turns off SQLite's own locking of the connection, which leaves mutex_ as what
        // keeps threads apart. NOFOLLOW refuses a path that goes through a symbolic link.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            // A failed open usually still gives a handle, which holds the message and must be
            // closed; it is null only when memory ran out. The message is copied before the close.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreError("sqlite: " + path + ": " + why);
        }
        // The destructor does not run when the constructor throws, so the handler closes the
        // connection. The wal statement lives inside the try and is finalized before that close.
        try {
            sqlite3_busy_timeout(db_, 5000);
            Statement wal(db_, "PRAGMA journal_mode = WAL");
            if (!wal.step() || wal.text(0).value_or("") != "wal")
                throw StoreError("sqlite: " + path + ": cannot be put in WAL mode");
            exec("PRAGMA synchronous = FULL");
            // SQLite keeps this setting per connection, so it is set at each open.
            exec("PRAGMA foreign_keys = ON");
            exec(kSchema);
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
    }
    ~SqliteStore() override { sqlite3_close(db_); }

    std::pair<Game, bool> add(const Game &game, const std::string &recording) override
    {
        std::lock_guard lock(mutex_);
        // Made after the lock, so it is undone first and a rollback still runs under the mutex.
        // IMMEDIATE takes the write lock before the lookup, so no other process can add the same
        // sha256 between lookup and insert.
        Transaction t(*this);
        // Returning here rolls back the empty transaction; the caller gets the held game with its
        // own id, name and received time, and the new recording is dropped.
        if (std::optional<Game> held = find_locked(game.sha256)) return {*held, false};
        Game stored = game;
        stored.received =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        Statement insert(db_, "INSERT INTO games (sha256, name, score, level, passage, men, speed, level_wait, "
                              "clock, game_ms, ended, version, received) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
        insert.bind(1, stored.sha256).bind(2, stored.name).bind(3, stored.score).bind(4, int64_t(stored.level));
        insert.bind(5, int64_t(stored.passage)).bind(6, int64_t(stored.men)).bind(7, int64_t(stored.speed));
        insert.bind(8, int64_t(stored.levelWait)).bind(9, stored.clock).bind(10, stored.gameMs);
        insert.bind(11, stored.ended).bind(12, stored.version).bind(13, stored.received);
        insert.step();
        // The id column is the rowid, so this is the new game's id. The game goes in first because
        // recordings.game_id refers to it.
        stored.id = sqlite3_last_insert_rowid(db_);
        Statement body(db_, "INSERT INTO recordings (game_id, body) VALUES (?1, ?2)");
        body.bind(1, stored.id).bind_blob(2, recording);
        body.step();
        t.commit();
        return {stored, true};
    }

    std::optional<Game> find(const std::string &sha256) override
    {
        std::lock_guard lock(mutex_);
        return find_locked(sha256);
    }

    std::vector<Game> list(const Table &table) override
    {
        std::lock_guard lock(mutex_);
        // WHERE 1 gives where_of's AND something to follow. The limit takes the number after the
        // filters: with only speed set, speed is ?1 and the limit ?2.
        Statement s(db_, std::string("SELECT ") + kColumns + " FROM games WHERE 1" + where_of(table, 1) +
                             " ORDER BY score DESC, id LIMIT ?" +
                             std::to_string(table.speed.has_value() + table.clock.has_value() + 1));
        s.bind(bind_table(s, table, 1), int64_t(table.limit));
        std::vector<Game> games;
        while (s.step()) games.push_back(game_of(s));
        return games;
    }

    int64_t rank(const Game &game, const Table &table) override
    {
        std::lock_guard lock(mutex_);
        // Counts the games ahead by the same tie rule as list(), then adds one. With scores 500
        // (id 1), 300 (id 2) and 300 (id 5), game 5 has two ahead and ranks 3.
        Statement s(db_,
                    "SELECT COUNT(*) FROM games WHERE (score > ?1 OR (score = ?1 AND id < ?2))" + where_of(table, 3));
        s.bind(1, game.score).bind(2, game.id);
        bind_table(s, table, 3);
        s.step();
        return s.integer(0) + 1;
    }

    std::optional<std::string> recording(int64_t id) override
    {
        std::lock_guard lock(mutex_);
        Statement s(db_, "SELECT body FROM recordings WHERE game_id = ?1");
        s.bind(1, id);
        if (!s.step()) return std::nullopt;
        return s.text(0).value_or("");
    }

private:
    /* BEGIN IMMEDIATE ... COMMIT, rolled back when left otherwise. */
    class Transaction {
    public:
        explicit Transaction(SqliteStore &store) : store_(store) { store_.exec("BEGIN IMMEDIATE"); }
        ~Transaction()
        {
            // Calls SQLite directly and ignores the result, because exec() throws and a destructor
            // must not.
            if (!done_) sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void commit()
        {
            store_.exec("COMMIT");
            // Set only once COMMIT has succeeded; if it throws, the destructor still rolls back.
            done_ = true;
        }

    private:
        SqliteStore &store_;
        bool done_ = false;
    };

    void exec(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            // Copied before the free, since the message belongs to SQLite's allocator.
            const std::string why = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw StoreError("sqlite: " + why);
        }
    }

    // The caller holds mutex_; add() also calls this inside its transaction.
    std::optional<Game> find_locked(const std::string &sha256)
    {
        Statement s(db_, std::string("SELECT ") + kColumns + " FROM games WHERE sha256 = ?1");
        s.bind(1, sha256);
        if (!s.step()) return std::nullopt;
        return game_of(s);
    }

    std::mutex mutex_;
    sqlite3 *db_ = nullptr;
};

} // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string &path) { return std::make_unique<SqliteStore>(path); }

} // namespace hall
