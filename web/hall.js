/*
 * Today's game and the hall of fame. "Play today's game" (?today) starts the
 * game at the day's clock, which the program works out itself (offline too):
 * everyone who plays it that day meets the same first jewels and guards, and a
 * hall lists it in that day's table. Served by a hall (the site's /api/today
 * answers it), the notice at the end of a game offers to send its recording
 * there and tells the hall's answer in words; served without one (a static
 * host, or offline), the page shows nothing of a hall. Loaded after replay.js.
 */
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  /* Where the program writes the recording (web_main.cpp). */
  const recordingFile = '/recording/gemlift.replay';
  /* The largest recording a hall takes. */
  const kSendLimit = 1048576;
  /* How long a send may wait for the hall's verdict. */
  const kSendWaitMs = 60000;
  const kSpeeds = ['Beginner', 'Intermediate', 'Expert'];

  const query = new URLSearchParams(location.search);
  const watching = query.has('watch') || query.has('replay');
  const todays = query.has('today');

  // ---------------------------------------------------------------------------
  // Today's game
  // ---------------------------------------------------------------------------

  const todayButton = $('today');
  if (watching) {
    todayButton.hidden = true;
  } else {
    todayButton.textContent = todays ? 'Play the usual game' : 'Play today\'s game';
    todayButton.title = todays
      ? 'A game whose jewels and guards are new each time'
      : 'The game of the day: the same first jewels and guards for everyone who plays it today';
    todayButton.addEventListener('click', () => {
      location.href = location.pathname + (todays ? '' : '?today');
    });
  }
  /* The program tells the clock of the day it plays (UTC noon of that day). */
  Module.gemliftDayStarted = (clock) => {
    const date = new Date(clock * 1000).toISOString().slice(0, 10);
    const day = $('today-day');
    day.textContent = `Today's game, ${date}.`;
    day.hidden = false;
  };
  if (Module.gemliftDayClock !== undefined) Module.gemliftDayStarted(Module.gemliftDayClock);

  if (watching) return;

  // ---------------------------------------------------------------------------
  // The hall: found by its /api/today, on this site only
  // ---------------------------------------------------------------------------

  /* The hall's answer to /api/today ({date, clock}), or null: no hall here.
     Asked once a game has ended, when it is needed: a static host is asked
     nothing while the game plays. */
  async function findHall() {
    const stop = new AbortController();
    const timer = setTimeout(() => stop.abort(), 10000);
    try {
      const answer = await fetch('/api/today', { cache: 'no-store', credentials: 'same-origin', signal: stop.signal });
      const type = answer.headers.get('Content-Type') || '';
      if (!answer.ok || !type.startsWith('application/json')) return null;
      const today = await answer.json();
      const ok = today && typeof today.date === 'string' && Number.isSafeInteger(today.clock);
      return ok ? today : null;
    } catch (e) {
      return null;  // offline, or nothing answers
    } finally {
      clearTimeout(timer);
    }
  }

  const sendButton = $('hall-send');
  const said = $('hall-said');

  /* Says text in the notice, and a link to the hall's tables when asked. */
  function tell(text, withLink = false) {
    const parts = [text];
    if (withLink) {
      const link = document.createElement('a');
      link.href = '/hall';
      link.textContent = 'See the hall of fame';
      parts.push(' ', link);
    }
    said.replaceChildren(...parts);
    return parts[parts.length - 1];
  }

  function recording() {
    try {
      return Module.FS.readFile(recordingFile);
    } catch (e) {
      return null;
    }
  }

  /* The seconds a Retry-After header asks for, in words. */
  function waitText(answer) {
    const seconds = Number(answer.headers.get('Retry-After'));
    if (!Number.isInteger(seconds) || seconds <= 0) return 'in a little while';
    return seconds === 1 ? 'in a second' : `in ${seconds} seconds`;
  }

  /* The hall's entry (201 new, 200 already held), told with its rank. */
  function rankText(status, game) {
    const speed = kSpeeds[game.speed] || 'its speed';
    const name = typeof game.name === 'string' && game.name !== '' ? ` as "${game.name}"` : '';
    const score = Number.isSafeInteger(game.score) ? `${game.score.toLocaleString('en')} points` : 'its score';
    let text = status === 201 ? 'The hall verified this game and holds it' : 'The hall already holds this game';
    text += `${name} (${score}): rank ${game.rank} of all time at ${speed}`;
    if (Number.isSafeInteger(game.dayRank)) text += `, rank ${game.dayRank} in today's table at ${speed}`;
    return text + '.';
  }

  async function send() {
    const bytes = recording();
    if (!bytes) {
      tell('This game was not recorded, so there is nothing to send.');
      sendButton.hidden = true;
      return;
    }
    if (bytes.length > kSendLimit) {
      tell('The recording of this game is larger than the hall takes (at most 1 MiB), so it is not sent.');
      sendButton.hidden = true;
      return;
    }
    sendButton.disabled = true;
    tell('Sending the game to the hall of fame, which plays it again to verify it…');
    const stop = new AbortController();
    const timer = setTimeout(() => stop.abort(), kSendWaitMs);
    let answer;
    try {
      answer = await fetch('/api/games', {
        method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: bytes,
        cache: 'no-store', credentials: 'same-origin', signal: stop.signal,
      });
    } catch (e) {
      tell(stop.signal.aborted
        ? 'The hall of fame did not answer within a minute: the game may not have been sent. Try again later.'
        : 'The hall of fame cannot be reached (no network, or the site is down): the game was not sent. ' +
          'Try again once the network is back.');
      sendButton.disabled = false;
      sendButton.focus();
      return;
    } finally {
      clearTimeout(timer);
    }
    let body = null;
    try {
      body = await answer.json();
    } catch (e) {
      body = null;
    }
    const why = body && typeof body.error === 'string' ? body.error : '';
    // The send button had the focus: it goes to the link to the hall, or
    // back to the button while a send may be tried again, or to "Play again".
    const done = (text, withLink = false) => {
      sendButton.hidden = true;
      const last = tell(text, withLink);
      (withLink ? last : $('again')).focus();
    };
    switch (answer.status) {
    case 200:
    case 201:
      if (body && Number.isSafeInteger(body.rank)) done(rankText(answer.status, body), true);
      else done(`The hall took the game but its answer cannot be read (${answer.status}).`, true);
      return;
    case 422:
      done(`The hall refused this recording: ${why || 'it is not a game the hall can verify'}` +
        (Number.isSafeInteger(body && body.line) ? ` (line ${body.line})` : '') + '.');
      return;
    case 413:
      done('The recording of this game is larger than the hall takes (at most 1 MiB), so it was not sent.');
      return;
    case 429:
      tell(`The hall takes no more games from this address for now: try again ${waitText(answer)}.`);
      break;
    case 503:
      tell(`The hall is busy${why ? ` (${why})` : ''}: try again ${waitText(answer)}.`);
      break;
    default:
      tell(`The hall answered ${answer.status}${why ? `: ${why}` : ''}, so the game was not sent. Try again later.`);
    }
    sendButton.disabled = false;
    sendButton.focus();
  }

  /* The game has ended: offered to the hall, once, if there is one and the
     run played one game. */
  async function offer() {
    const hall = await findHall();
    if (!hall || !recording()) return;
    const games = Module.gemliftGames || 1;
    if (games > 1) {
      tell(`This run played ${games} games ("Play again?" answered Yes), and the hall takes a recording of one ` +
        'game, so it is not sent. Play again with the button above and answer No at the end of the game to send it.');
      return;
    }
    sendButton.hidden = false;
  }

  const ended = Module.gemliftEnded;
  Module.gemliftEnded = (status) => {
    if (ended) ended(status);
    offer();
  };
  sendButton.addEventListener('click', send);
})();
