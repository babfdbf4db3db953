/*
 * DESCRIPTION: The settings folder's storage in the browser, linked into the
 * program as a JavaScript library: Emscripten's IndexedDB folder (IDBFS) with
 * every failure answered, and fsync that tells the program when a file was not
 * stored. The stored form is IDBFS's own (one database per mounted folder, the
 * same store and index), so what earlier builds stored is read as it was.
 *
 * A failure (the browser's storage turned off, full, or cleared while the game
 * runs) reaches the program as fsync's error, so the layer's write fails and the
 * game shows its box, as for a full disk; the connection is then dropped, and
 * the next save opens the database again. A sync whose connection the browser
 * closed under it (the site's data cleared) first opens the database again and
 * tries once more, so the save is kept and nothing is said. The page is told of
 * a failure (Module.gemliftStorageFailed), to say in its own words what
 * happened.
 */
mergeInto(LibraryManager.library, {
  $GemliftStorage__deps: ['$IDBFS', '$FS', '$MEMFS'],
  $GemliftStorage__postset: 'GemliftStorage.install();',
  $GemliftStorage: {
    install: function () {
      IDBFS.getDB = GemliftStorage.getDB;
      IDBFS.getRemoteSet = GemliftStorage.getRemoteSet;
      IDBFS.reconcile = GemliftStorage.reconcile;
      var sync = IDBFS.syncfs;
      var once = function (mount, populate, callback) {
        var answered = false;
        sync(mount, populate, function (error) {
          if (answered) return;
          answered = true;
          callback(error || null);
        });
      };
      IDBFS.syncfs = function (mount, populate, callback) {
        var closings = GemliftStorage.closings;
        once(mount, populate, function (error) {
          // A sync whose connection was closed under it (the site's data
          // cleared while the game runs) opens the storage again and tries
          // once more, so that the save is kept: a read then finds what is
          // stored now, as after a reload.
          if (error && GemliftStorage.closedUnder(error, closings)) {
            GemliftStorage.drop(mount.mountpoint);
            return once(mount, populate, function (again) {
              GemliftStorage.answer(mount, populate, again, callback);
            });
          }
          GemliftStorage.answer(mount, populate, error, callback);
        });
      };
    },

    /* How many connections were closed under the game (a store cleared). */
    closings: 0,

    /* Whether a sync failed because its connection was closed: the browser
       said so, or closed a connection since the sync began. */
    closedUnder: function (error, closings) {
      return (error && error.name === 'InvalidStateError') || GemliftStorage.closings !== closings;
    },

    /* The end of a sync: a store that failed is opened again at the next one;
       a read that failed leaves the connection to the store that follows it,
       so that store fails too and the program's save says so. The page is
       told of a failure. */
    answer: function (mount, populate, error, callback) {
      if (error) {
        if (!populate) GemliftStorage.drop(mount.mountpoint);
        if (Module.gemliftStorageFailed) {
          try { Module.gemliftStorageFailed(error, populate); } catch (e) {}
        }
      }
      callback(error || null);
    },

    /* Forgets a database's connection, so the next sync opens it again. */
    drop: function (name) {
      var db = IDBFS.dbs[name];
      delete IDBFS.dbs[name];
      if (db) {
        try { db.close(); } catch (e) {}
      }
    },

    /* The errno fsync gives for a failed store, which the game's box names:
       a full store, a browser that lets the page keep nothing, or anything
       else (a store cleared or closed under the game). */
    errnoOf: function (error) {
      var name = error && error.name;
      if (name === 'QuotaExceededError') return {{{ cDefine('ENOSPC') }}};
      if (name === 'SecurityError' || name === 'NotAllowedError') return {{{ cDefine('EACCES') }}};
      return {{{ cDefine('EIO') }}};
    },

    error: function (what, fallback) {
      return what || new Error(fallback);
    },

    getDB: function (name, callback) {
      var cached = IDBFS.dbs[name];
      if (cached) return callback(null, cached);
      var request;
      try {
        // Reading indexedDB itself throws where the page may keep nothing.
        var factory = typeof indexedDB != 'undefined' ? indexedDB : null;
        if (!factory) return callback(new Error('this browser keeps no storage for the page'));
        request = factory.open(name, IDBFS.DB_VERSION);
      } catch (e) {
        return callback(e);
      }
      request.onupgradeneeded = function (e) {
        var db = e.target.result;
        var transaction = e.target.transaction;
        var files = db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)
          ? transaction.objectStore(IDBFS.DB_STORE_NAME)
          : db.createObjectStore(IDBFS.DB_STORE_NAME);
        if (!files.indexNames.contains('timestamp')) files.createIndex('timestamp', 'timestamp', { unique: false });
      };
      request.onsuccess = function () {
        var db = request.result;
        // Another page deleting or upgrading the database asks this one to let
        // go; the next sync opens it again.
        db.onversionchange = function () {
          if (IDBFS.dbs[name] === db) GemliftStorage.drop(name);
          else db.close();
        };
        // The browser closed the connection (the site's data cleared): the
        // next sync opens the storage again.
        db.onclose = function () {
          GemliftStorage.closings++;
          if (IDBFS.dbs[name] === db) delete IDBFS.dbs[name];
        };
        IDBFS.dbs[name] = db;
        callback(null, db);
      };
      request.onerror = function (e) {
        e.preventDefault();
        callback(GemliftStorage.error(request.error, 'the storage could not be opened'));
      };
    },

    getRemoteSet: function (mount, callback) {
      IDBFS.getDB(mount.mountpoint, function (err, db) {
        if (err) return callback(err);
        var answered = false;
        var answer = function (error, set) {
          if (answered) return;
          answered = true;
          callback(error, set);
        };
        var entries = {};
        try {
          var transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readonly');
          transaction.onabort = function () {
            answer(GemliftStorage.error(transaction.error, 'reading the storage was stopped'));
          };
          transaction.onerror = function (e) {
            answer(GemliftStorage.error(e.target.error, 'the storage could not be read'));
          };
          var cursor = transaction.objectStore(IDBFS.DB_STORE_NAME).index('timestamp').openKeyCursor();
          cursor.onsuccess = function (event) {
            var at = event.target.result;
            if (!at) return answer(null, { type: 'remote', db: db, entries: entries });
            entries[at.primaryKey] = { 'timestamp': at.key };
            at.continue();
          };
        } catch (e) {
          answer(e);
        }
      });
    },

    /* Makes dst like src, in one transaction: the callback comes once, with an
       error if any part failed or the transaction did not complete (a full
       store aborts it, a cleared one closes its connection). */
    reconcile: function (src, dst, callback) {
      var create = [];
      Object.keys(src.entries).forEach(function (key) {
        var e = src.entries[key];
        var e2 = dst.entries[key];
        if (!e2 || e['timestamp'].getTime() != e2['timestamp'].getTime()) create.push(key);
      });
      var remove = [];
      Object.keys(dst.entries).forEach(function (key) {
        if (!src.entries[key]) remove.push(key);
      });
      if (!create.length && !remove.length) return callback(null);

      var answered = false;
      var transaction = null;
      var answer = function (error) {
        if (answered) return;
        answered = true;
        if (error && transaction) {
          try { transaction.abort(); } catch (e) {}
        }
        callback(error || null);
      };
      var done = function (error) {
        if (error) answer(error);
      };
      try {
        var db = src.type === 'remote' ? src.db : dst.db;
        transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        var store = transaction.objectStore(IDBFS.DB_STORE_NAME);
        transaction.onerror = function (e) {
          answer(GemliftStorage.error(e.target.error, 'the storage refused a file'));
        };
        transaction.onabort = function () {
          answer(GemliftStorage.error(transaction.error, 'storing was stopped'));
        };
        transaction.oncomplete = function () {
          answer(null);
        };
        // Folders before the files in them; files removed before their folders.
        create.sort().forEach(function (path) {
          if (dst.type === 'local') {
            IDBFS.loadRemoteEntry(store, path, function (err, entry) {
              if (err) return done(err);
              IDBFS.storeLocalEntry(path, entry, done);
            });
          } else {
            IDBFS.loadLocalEntry(path, function (err, entry) {
              if (err) return done(err);
              IDBFS.storeRemoteEntry(store, path, entry, done);
            });
          }
        });
        remove.sort().reverse().forEach(function (path) {
          if (dst.type === 'local') IDBFS.removeLocalEntry(path, done);
          else IDBFS.removeRemoteEntry(store, path, done);
        });
      } catch (e) {
        answer(e);
      }
    },
  },

  /* fsync stores the file's folder in IndexedDB and waits for it; a failed
     store is an error the program sees (EIO, or ENOSPC for a full store). */
  fd_sync__deps: ['$GemliftStorage', '$Asyncify'],
  fd_sync__sig: 'ii',
  fd_sync: function (fd) {
    var stream = FS.getStream(fd);
    if (!stream) return {{{ cDefine('EBADF') }}};
    return Asyncify.handleSleep(function (wakeUp) {
      var mount = stream.node.mount;
      if (!mount.type.syncfs) {
        wakeUp(0);
        return;
      }
      mount.type.syncfs(mount, false, function (error) {
        wakeUp(error ? GemliftStorage.errnoOf(error) : 0);
      });
    });
  },
});
