/*
 * Replays on the page. The program records every game it plays into a file in
 * memory, in the same format as the desktop's gemlift --record; once the
 * program has ended (the game over and its "Play again?" answered No, or Exit)
 * the page offers it for download. gemlift-replay plays the file back to the
 * same pixels, and gemlift --play shows it.
 *
 * "Watch a replay" (?watch) loads a replay file and ?replay=ADDRESS one from
 * this site (from no other: the page would run whatever another site sends);
 * the program then shows it at real speed on the canvas, its settings the
 * recording's in memory, nothing read from or stored in the browser's storage.
 * A replay that cannot go on is told with its line.
 */
'use strict';

(function () {
  /* Where the program writes the recording (web_main.cpp). */
  const recordingFile = '/recording/gemlift.replay';
  /* A replay larger than this is refused before it is read. */
  const kReplayLimit = 256 * 1048576;

  const $ = (id) => document.getElementById(id);
  const query = new URLSearchParams(location.search);
  const asked = query.get('replay');
  const watching = query.has('watch') || asked !== null;

  /* A name that sorts by when the game was played. */
  function replayName() {
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `gemlift-${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-` +
      `${two(now.getHours())}${two(now.getMinutes())}.replay`;
  }

  function downloadReplay() {
    let bytes;
    try {
      bytes = Module.FS.readFile(recordingFile);
    } catch (e) {
      $('replay-said').textContent = 'This game was not recorded.';
      return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    link.download = replayName();
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  /* The page without a replay: a game is played. */
  const playGame = () => { location.href = location.pathname; };
  const watchAnother = () => { location.href = location.pathname + '?watch'; };

  /* The notice over the canvas at a replay's end, or where it stopped. */
  function replayOver(text) {
    $('ended-text').textContent = text;
    $('again').hidden = true;
    $('replay-end').hidden = false;
    $('replay-another').hidden = false;
    $('ended').classList.add('shown');
    $('replay-end').focus();
  }

  /* Shows the replay: the program starts with it. */
  function watch(name, bytes) {
    Module.gemliftWatch = { name, bytes };
    $('choose-replay').hidden = true;
    $('screen').hidden = false;
    $('how').textContent = `Watching ${name}: Space pauses, Right doubles the speed up to 8x, Left halves it, ` +
      'Esc ends. Your own mouse and keys do not reach the game.';
    startProgram();
    $('screen').focus();
  }

  /* Why bytes cannot be a replay, before the program reads them line by line. */
  function notReplay(bytes) {
    const first = 'gemlift-recording ';
    const head = new TextDecoder('latin1').decode(bytes.subarray(0, first.length));
    return head === first ? null : 'it is not a replay of the game (its first line is not "gemlift-recording 2")';
  }

  function refuse(heading, text) {
    tellTrouble(heading, text);
    $('choose-replay').hidden = true;
    $('watch').hidden = true;
    $('watch-gap').hidden = true;
    $('play-instead').hidden = false;
  }

  async function watchFile(file) {
    if (file.size > kReplayLimit) {
      refuse('This replay cannot be shown', `"${file.name}" is larger than any replay the page shows (at most 256 MiB).`);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const why = notReplay(bytes);
    if (why) refuse('This replay cannot be shown', `"${file.name}" cannot be shown: ${why}.`);
    else watch(file.name, bytes);
  }

  /* How long a replay's address may take to arrive whole. The test site's page
     (built with --test-hooks) takes a shorter bound from ?replay-wait=SECONDS;
     the shipped page never does. */
  const kTestSite = false;
  const kReplayWaitMs = (() => {
    const asked = kTestSite ? Number(query.get('replay-wait')) : NaN;
    return asked > 0 && asked <= 20 ? asked * 1000 : 20000;
  })();
  const kFirstLine = 'gemlift-recording ';

  function sizeInWords(n) {
    if (n < 1024) return n === 1 ? '1 byte' : `${n} bytes`;
    return n < 1048576 ? `${Math.floor(n / 1024)} KiB` : `${(n / 1048576).toFixed(1)} MiB`;
  }

  /* Why an address's answer is not shown, as the page tells it. */
  class NotShown extends Error {
    constructor(heading, text) {
      super(text);
      this.heading = heading;
    }
  }

  /* The body of a replay's answer as it streams: stopped as soon as it is more
     than the limit or its first line is not a replay's. */
  async function readReplay(answer, name, told) {
    const announced = Number(answer.headers.get('Content-Length'));
    if (announced > kReplayLimit) {
      throw new NotShown('This replay cannot be shown', `${name} cannot be shown: it is larger than any replay ` +
        `the page shows (at most 256 MiB; the site says ${sizeInWords(announced)}).`);
    }
    if (!answer.body) return new Uint8Array(0);  // an answer with no body (204)
    const reader = answer.body.getReader();
    const chunks = [];
    let size = 0;
    let headChecked = false;  // the first line's start has come whole
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > kReplayLimit) {
        throw new NotShown('This replay cannot be shown', `${name} cannot be shown: it is larger than any replay ` +
          'the page shows (at most 256 MiB), so the page stopped reading it.');
      }
      chunks.push(value);
      // The first line's start, byte by byte as it comes.
      if (!headChecked) {
        const head = joined(chunks, Math.min(size, kFirstLine.length));
        if (head.some((b, i) => b !== kFirstLine.charCodeAt(i))) {
          throw new NotShown('This replay cannot be shown', `${name} cannot be shown: ${notReplay(head)}.`);
        }
        headChecked = head.length === kFirstLine.length;
      }
      told(size);
    }
    return joined(chunks, size);
  }

  /* The first size bytes of chunks, as one array. */
  function joined(chunks, size) {
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      if (at >= size) break;
      const part = chunk.subarray(0, size - at);
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  /* ?replay=ADDRESS: only from this site, never through a redirect to
     another; told while it loads, and stopped, saying why, when it takes longer
     than the bound or is larger than the limit. */
  async function watchAddress(address) {
    let url = null;
    try {
      url = new URL(address, location.href);
    } catch (e) {
      url = null;
    }
    if (!url || url.origin !== location.origin) {
      refuse('This replay is not shown',
        `The page shows only a replay from this site (${location.origin}); "${address}" is ` +
        (url ? `on another one (${url.origin}).` : 'not an address.') +
        ' Download the replay and load it with "Watch a replay" instead.');
      return;
    }
    const name = decodeURIComponent(url.pathname.replace(/^.*\//, '')) || url.pathname;
    const stop = new AbortController();
    let timedOut = false;
    let received = 0;
    const timer = setTimeout(() => {
      timedOut = true;
      stop.abort();
    }, kReplayWaitMs);
    const told = (size) => {
      received = size;
      say(`Loading the replay ${name} from this site (${sizeInWords(size)} so far)...`);
    };
    say(`Loading the replay ${name} from this site...`);
    const get = (redirect) => fetch(url, { credentials: 'same-origin', cache: 'no-store', mode: 'same-origin',
      redirect, signal: stop.signal });
    let bytes = null;
    try {
      let answer;
      try {
        answer = await get('follow');
      } catch (e) {
        if (timedOut) throw e;
        // A redirect to another site ends the fetch before it is followed:
        // the address asked again, its redirect not followed, tells which.
        let redirected = false;
        try {
          redirected = (await get('manual')).type === 'opaqueredirect';
        } catch (again) {
          if (timedOut) throw again;
        }
        if (redirected) {
          throw new NotShown('This replay is not shown', `${url.pathname} is redirected to another site, and the ` +
            `page shows only a replay from this site (${location.origin}). Download the replay and load it with ` +
            '"Watch a replay" instead.');
        }
        throw new NotShown('This replay cannot be shown',
          `${url.pathname} could not be fetched: the network or the site cannot be reached.`);
      }
      if (!answer.ok) {
        throw new NotShown('This replay cannot be shown',
          `This site has no replay at ${url.pathname} (the server answered ${answer.status} ${answer.statusText}).`);
      }
      bytes = await readReplay(answer, name, told);
    } catch (e) {
      clearTimeout(timer);
      stop.abort();
      say('');
      if (e instanceof NotShown) refuse(e.heading, e.message);
      else if (timedOut) {
        refuse('This replay cannot be shown', `${name} did not arrive within ${kReplayWaitMs / 1000} seconds ` +
          `(${sizeInWords(received)} had come): the site sends it too slowly, or stopped sending it.`);
      } else {
        refuse('This replay cannot be shown', `${url.pathname} could not be fetched whole: the network or the site ` +
          `stopped (${e && e.message ? e.message : e}).`);
      }
      return;
    }
    clearTimeout(timer);
    say('');
    // A file too short to hold its first line whole.
    const why = notReplay(bytes);
    if (why) refuse('This replay cannot be shown', `${name} cannot be shown: ${why}.`);
    else watch(name, bytes);
  }

  /* The program ended: a game's recording is whole (it has its end line); a
     replay played to its end. */
  const ended = Module.gemliftEnded;
  Module.gemliftEnded = (status) => {
    if (watching) {
      replayOver('The replay has ended.');
      return;
    }
    if (ended) ended(status);
    let recorded = false;
    try {
      recorded = Module.FS.analyzePath(recordingFile).exists;
    } catch (e) {
      recorded = false;
    }
    $('replay-download').hidden = !recorded;
  };
  /* The replay stopped before its end: why (naming the line), or the watcher's Esc. */
  Module.gemliftReplayStopped = (why) => {
    replayOver(why ? `The replay cannot go on from here. ${why}` : 'The replay was ended.');
  };

  $('replay-download').addEventListener('click', downloadReplay);
  $('replay-end').addEventListener('click', playGame);
  $('play-instead').addEventListener('click', playGame);
  $('replay-another').addEventListener('click', watchAnother);
  $('watch').addEventListener('click', watchAnother);
  if (!watching) return;

  // A replay has no settings file of the player's to download or load.
  for (const id of ['download', 'upload', 'undo', 'controls-gap', 'watch', 'watch-gap']) $(id).hidden = true;
  $('play-instead').hidden = false;
  $('how').textContent = 'A replay plays on the canvas: Space pauses, Right doubles the speed up to 8x, ' +
    'Left halves it, Esc ends.';
  if (asked !== null) {
    watchAddress(asked);
    return;
  }
  const chooser = $('replay-file');
  $('screen').hidden = true;
  $('choose-replay').hidden = false;
  $('replay-choose').addEventListener('click', () => chooser.click());
  $('replay-choose').focus();
  chooser.addEventListener('change', () => {
    const file = chooser.files[0];
    chooser.value = '';
    if (file) watchFile(file);
  });
})();
