// The browser tests of replays: every game recorded and played back headless,
// watched in the page, and replays from an address bounded and told.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { serve } from './serve.mjs';
import { decodePng, encodePng } from './png.mjs';
import { Game, check, kClock, out, replay, shippedDir } from './harness.mjs';
import { servedCopy } from './site.mjs';
import { finishNameAndTable, playToTheNameBox } from './game.mjs';

// Clicks the page's download button; the folder the browser downloads into
// and the names of the files there once one is whole (within 10 s).
async function clickDownload(game) {
  const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-downloads-'));
  const cdp = await game.page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await game.page.click('#replay-download');
  const deadline = Date.now() + 10000;
  let names = [];
  while (Date.now() < deadline) {
    names = fs.readdirSync(downloads).filter((n) => !n.endsWith('.crdownload'));
    if (names.length > 0) break;
    await new Promise((r) => setTimeout(r, 50));
  }
  await cdp.detach();
  return { downloads, names };
}

// The page's downloaded recording: downloads it by its button once the game
// has ended; the file's path in out, or null.
export async function downloadReplay(game, file) {
  const { downloads, names } = await clickDownload(game);
  if (names.length !== 1) return null;
  fs.copyFileSync(path.join(downloads, names[0]), path.join(out, file));
  fs.rmSync(downloads, { recursive: true, force: true });
  return path.join(out, file);
}

// The main window's client area on the canvas, against a picture of it (the
// headless program's last picture): the pixels that differ, leaving out those
// under the program's other shown windows (the boxes over it).
function clientDifferences(windows, canvas, client) {
  const [main, ...boxes] = windows;
  const covered = (sx, sy) => boxes.some((w) => w.shown && sx >= w.x && sy >= w.y && sx < w.x + w.width && sy < w.y + w.height);
  let count = 0, compared = 0;
  for (let y = 0; y < client.height; y++) {
    for (let x = 0; x < client.width; x++) {
      const sx = main.x + x, sy = main.y + 20 + y;
      if (covered(sx, sy)) continue;
      const cx = sx - canvas.origin[0], cy = sy - canvas.origin[1];
      const i = (y * client.width + x) * 3;
      compared++;
      if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) { count++; continue; }
      const j = (cy * canvas.width + cx) * 3;
      if (client.rgb[i] !== canvas.rgb[j] || client.rgb[i + 1] !== canvas.rgb[j + 1] || client.rgb[i + 2] !== canvas.rgb[j + 2]) count++;
    }
  }
  return { count, compared };
}

// Every game the page plays is recorded: once the program has ended the page
// offers the recording for download, and gemlift-replay plays it back headless
// to the same game (the name and the score), ending on the picture the canvas
// showed. The laptop's canvas shows only part of the screen, so the boxes that
// opened were moved inside it: the recording keeps that area, and the headless
// replay opens them there too.
let endedPicture = null;  // the canvas once the recorded game's program ended
export async function checkRecording(browser, server) {
  const game = await Game.open(browser, server, kClock, { width: 1366, height: 657 });
  const offeredEarly = await game.page.evaluate(() => document.getElementById('replay-download').hidden === false);
  await playToTheNameBox(game);
  await finishNameAndTable(game, 'Rec');
  // The "Play again?" box is up: the game's last picture.
  const canvas = await game.picture();
  fs.writeFileSync(path.join(out, 'web-recorded-last.png'), encodePng(canvas));
  const played = await game.page.evaluate(() => {
    const c = document.getElementById('screen');
    const [left, top] = Module.gemliftScreenOrigin;
    return { area: [left, top, left + c.width, top + c.height] };
  });
  const windows = await game.page.evaluate(() => {
    const ids = Object.keys(Module.gemliftWindows).map(Number).sort((a, b) => a - b);
    return ids.map((id) => Module.gemliftWindows[id]);
  });
  await game.input(3, () => game.page.keyboard.press('n'), true);  // "Play again?" No: the program ends
  await game.page.waitForFunction(() => document.getElementById('ended').classList.contains('shown'),
    { timeout: 10000 });
  endedPicture = await game.picture();
  fs.writeFileSync(path.join(out, 'web-recorded-ended.png'), encodePng(endedPicture));
  const offered = await game.page.evaluate(() => document.getElementById('replay-download').hidden === false);
  check(!offeredEarly && offered, `the replay is offered for download once the game has ended (before: ${offeredEarly}; after: ${offered})`);

  const { downloads, names } = await clickDownload(game);
  check(names.length === 1 && /^gemlift-\d{4}-\d\d-\d\d-\d{4}\.replay$/.test(names[0]),
    `the replay is downloaded (${JSON.stringify(names)})`);
  if (names.length !== 1) return;
  const file = path.join(out, 'browser.replay');
  fs.copyFileSync(path.join(downloads, names[0]), file);
  fs.rmSync(downloads, { recursive: true, force: true });
  const text = fs.readFileSync(file, 'latin1');
  const lines = text.split('\n');
  const areaLine = lines.find((l) => l.startsWith('area '));
  check(lines[0] === 'gemlift-recording 2' && /^end [0-9a-f]{16}$/.test(lines[lines.length - 2]) && lines[lines.length - 1] === ''
    && areaLine === `area 1 ${played.area.join(' ')}`,
  `the replay is a whole recording, with the canvas's area (${lines[0]} ... ${lines[lines.length - 2]}; ${areaLine})`);

  const lastPicture = path.join(out, 'headless-recorded-last.png');
  const result = spawnSync(replay, ['--verify', '--last-picture', lastPicture, file], { encoding: 'utf8', timeout: 60000 });
  let verdict = null;
  try { verdict = JSON.parse(result.stdout); } catch { verdict = null; }
  check(result.status === 0 && verdict && verdict.name === 'Rec' && verdict.men === 0 && verdict.score > 0,
    `gemlift-replay plays the browser's recording to its end (${result.status}: ${result.stdout.trim()} ${result.stderr.trim()})`);
  if (result.status !== 0) return;
  const { count, compared } = clientDifferences(windows, canvas, decodePng(fs.readFileSync(lastPicture)));
  check(count === 0 && compared > 10000,
    `the replay's last picture is the canvas's (${count} of ${compared} pixels differ; see ${out})`);
  await game.page.close();
}

// Damaged replays: each is refused with a message naming its line, by the
// page's chooser or from the site.
const damagedReplays = [
  { name: 'an edited replay', file: 'edited.replay', how: 'chosen',
    change: (lines) => { const i = lines.findIndex((l) => l.startsWith('move ')); lines[i] = lines[i].replace(/^move \d+/, 'move 7'); },
    says: /line \d+: lines \d+ to \d+ are not as the game wrote them/ },
  { name: 'a replay cut short', file: 'cut.replay', how: 'address',
    change: (lines) => { lines.splice(lines.length - 2, 1); },
    says: /line \d+: the recording stops here without its end/ },
  { name: 'a file that is no replay', file: 'notes.replay', how: 'address',
    change: (lines) => { lines[0] = 'my notes'; },
    says: /is not a replay of the game \(its first line is not "gemlift-recording 2"\)/ },
  // The chain of the lines made again, as the recorder makes it: the pictures
  // of the game played from the edited lines are not the recorded ones.
  { name: 'a replay edited with its checks made again', file: 'rechained.replay', how: 'chosen',
    change: (lines) => {
      const i = lines.findIndex((l) => l.startsWith('move '));
      lines[i] = lines[i].replace(/^move \d+/, 'move 7');
      lines.splice(0, lines.length, ...rechained(lines));
    },
    says: /line \d+: the game's pictures differ from the recording's here/ },
];

// A recording's lines with the check of the lines before each check and the
// end made again (FNV-1a, as the recorder chains them): an edit the recording
// accepts as the game's own, to make a replay that differs only where wanted.
function rechained(lines) {
  const prime = 0x100000001b3n, mask = (1n << 64n) - 1n;
  let chain = 1469598103934665603n;  // the recorder's start
  return lines.map((line) => {
    const out = /^(check [0-9a-f]{16}|end) [0-9a-f]{16}$/.test(line)
      ? line.replace(/[0-9a-f]{16}$/, chain.toString(16).padStart(16, '0')) : line;
    for (const c of Buffer.from(out, 'latin1')) chain = ((chain ^ BigInt(c)) * prime) & mask;
    chain = ((chain ^ 10n) * prime) & mask;
    return out;
  });
}

// The watcher's keys, each with the tab's title it leads to; Esc ends.
const watcherKeys = [
  { key: ' ', title: 'Gemlift (replay, paused)' },
  { key: 'ArrowRight', title: 'Gemlift (replay, paused)' },
  { key: ' ', title: 'Gemlift (replay at 2x)' },
  { key: 'ArrowRight', title: 'Gemlift (replay at 4x)' },
  { key: 'ArrowRight', title: 'Gemlift (replay at 8x)' },
  { key: 'ArrowRight', title: 'Gemlift (replay at 8x)' },
  { key: 'ArrowLeft', title: 'Gemlift (replay at 4x)' },
];

// A game whose first input came an hour after its start (the stepped clock
// moved on an hour at once), quit from its menu: the timer fired late, once,
// and the recording says so. Its replay waits that hour in real time. The
// downloaded file's path, or null.
async function recordSlowGame(browser, server) {
  const game = await Game.open(browser, server, kClock, { width: 1366, height: 657 });
  const n = await game.sleeps();
  await game.page.evaluate((us) => Module._gemlift_advance_clock(us), 3600e6);
  await game.settled(n);
  await game.key('g', 'Alt');
  await game.input(2, () => game.page.keyboard.press('e'), true);  // Game > Exit
  const ended = await game.page.waitForFunction(() => document.getElementById('ended').classList.contains('shown'),
    { timeout: 10000 }).then(() => true, () => false);
  const file = ended ? await downloadReplay(game, 'slow.replay') : null;
  await game.page.close();
  const lines = file ? fs.readFileSync(file, 'latin1').split('\n') : [];
  const late = lines.find((l) => l.startsWith('late ')) || null;
  const result = file ? spawnSync(replay, ['--verify', file], { encoding: 'utf8', timeout: 60000 }) : {};
  let verdict = null;
  try { verdict = JSON.parse(result.stdout); } catch { verdict = null; }
  check(late !== null && /^late 3600000\.000 /.test(late) && result.status === 0 && verdict?.ended === 'quit',
    `a game whose timer fired an hour late records it and verifies (ended: ${ended}; ${late}; ` +
    `${result.status}: ${(result.stdout || '').trim()} ${(result.stderr || '').trim()})`);
  return file;
}

// The page's replay of the browser's recording, watched in a browser that has
// stored nothing for the site: it plays to the end on the canvas the game
// ended on (the recorded thief drawn into it aside), and stores nothing.
// Damaged replays are refused naming their line, and a replay from another
// site is not fetched at all.
export async function checkWatching(browser, server) {
  const recorded = path.join(out, 'browser.replay');
  if (!fs.existsSync(recorded) || !endedPicture) {
    check(false, 'a replay to watch (the recording check made none)');
    return;
  }
  const text = fs.readFileSync(recorded, 'latin1');
  check(rechained(text.split('\n')).join('\n') === text, 'the recording\'s checks of its lines are made again as the recorder made them');
  const slow = await recordSlowGame(browser, server);
  const site = await servedCopy((dir) => {
    fs.mkdirSync(path.join(dir, 'replays'));
    fs.copyFileSync(recorded, path.join(dir, 'replays', 'browser.replay'));
    for (const bad of damagedReplays) {
      const lines = text.split('\n');
      bad.change(lines);
      fs.writeFileSync(path.join(dir, 'replays', bad.file), lines.join('\n'), 'latin1');
    }
    // Its first moment an hour after the start: the replay waits for it, in
    // real time, while the watcher's keys act.
    if (slow) fs.copyFileSync(slow, path.join(dir, 'replays', 'slow.replay'));
  });
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    await page.setViewport({ width: 1366, height: 657 });
    const fetched = [];
    page.on('request', (r) => fetched.push(r.url()));
    await page.goto(`${site.url}?replay=replays/browser.replay`);
    await page.waitForFunction(() => document.getElementById('ended').classList.contains('shown'), { timeout: 30000 });
    const said = await page.evaluate(() => document.getElementById('ended-text').textContent);
    const stored = await page.evaluate(async () => ({
      databases: (await indexedDB.databases()).map((d) => d.name),
      local: localStorage.length, session: sessionStorage.length,
    }));
    check(said === 'The replay has ended.' && stored.databases.length === 0 && stored.local === 0 && stored.session === 0,
      `a replay watched plays to its end and stores nothing (said ${JSON.stringify(said)}; stored ${JSON.stringify(stored)})`);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('screen');
      const pixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let rgb = '';
      for (let i = 0; i < pixels.length; i += 4) rgb += String.fromCharCode(pixels[i], pixels[i + 1], pixels[i + 2]);
      return { width: c.width, height: c.height, rgb: btoa(rgb), origin: Module.gemliftScreenOrigin, pointer: Module.gemliftPointer };
    });
    const watched = { ...canvas, rgb: new Uint8Array(Buffer.from(canvas.rgb, 'base64')) };
    fs.writeFileSync(path.join(out, 'web-watched-ended.png'), encodePng(watched));
    // The recorded thief is drawn into the replay's picture (the live game's
    // was the page's cursor): its 32 x 32 pixels around the pointer are left out.
    const [px, py] = [watched.pointer[0] - watched.origin[0], watched.pointer[1] - watched.origin[1]];
    let differ = 0;
    const same = watched.width === endedPicture.width && watched.height === endedPicture.height;
    for (let y = 0; same && y < watched.height; y++) {
      for (let x = 0; x < watched.width; x++) {
        if (x >= px - 32 && x < px + 32 && y >= py - 32 && y < py + 32) continue;
        const i = (y * watched.width + x) * 3;
        if (watched.rgb[i] !== endedPicture.rgb[i] || watched.rgb[i + 1] !== endedPicture.rgb[i + 1]
            || watched.rgb[i + 2] !== endedPicture.rgb[i + 2]) differ++;
      }
    }
    check(same && differ === 0, `the replay ends on the picture the game ended on (${differ} pixels differ; see ${out})`);

    for (const bad of damagedReplays) {
      if (bad.how === 'chosen') {
        await page.goto(`${site.url}?watch`);
        const file = path.join(out, bad.file);
        fs.writeFileSync(file, fs.readFileSync(path.join(site.dir, 'replays', bad.file)));
        const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#replay-choose')]);
        await chooser.accept([file]);
      } else {
        await page.goto(`${site.url}?replay=replays/${bad.file}`);
      }
      await page.waitForFunction(() => document.getElementById('ended').classList.contains('shown')
        || !document.getElementById('trouble').hidden, { timeout: 30000 });
      const told = await page.evaluate(() => (document.getElementById('trouble').hidden
        ? document.getElementById('ended-text').textContent : document.getElementById('trouble').textContent));
      check(bad.says.test(told), `${bad.name} is refused, naming why (${JSON.stringify(told)})`);
    }

    // Space pauses, Right doubles the speed up to 8x, Left halves it, the
    // title saying so; Esc ends the replay.
    await page.goto(`${site.url}?replay=replays/slow.replay`);
    await page.waitForFunction(() => document.title === 'Gemlift (replay)', { timeout: 10000 });
    for (const { key, title } of watcherKeys) {
      await page.keyboard.press(key);
      const shown = await page.waitForFunction((t) => document.title === t, { timeout: 5000 }, title)
        .then(() => title, async () => page.title());
      check(shown === title, `the watcher's ${JSON.stringify(key)}: the title says ${JSON.stringify(shown)} (${JSON.stringify(title)} wanted)`);
    }
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('ended').classList.contains('shown'), { timeout: 5000 })
      .catch(() => {});
    const endedBy = await page.evaluate(() => document.getElementById('ended-text').textContent);
    check(endedBy === 'The replay was ended.', `Esc ends the replay (${JSON.stringify(endedBy)})`);

    // Another site's replay is neither fetched nor shown.
    fetched.length = 0;
    const other = `http://localhost:${site.server.address().port}/replays/browser.replay`;
    await page.goto(`${site.url}?replay=${encodeURIComponent(other)}`);
    await page.waitForFunction(() => !document.getElementById('trouble').hidden, { timeout: 10000 });
    const refused = await page.evaluate(() => document.getElementById('trouble').textContent);
    check(/only a replay from this site/.test(refused) && !fetched.some((u) => new URL(u).pathname.endsWith('browser.replay'))
      && !fetched.some((u) => u.endsWith('gemlift.wasm')),
    `a replay from another site is refused, not fetched (${JSON.stringify(refused)})`);
    const stillStored = await page.evaluate(async () => (await indexedDB.databases()).length + localStorage.length);
    check(stillStored === 0, `nothing is stored by watching or refusing replays (${stillStored})`);
  } finally {
    await context.close();
    await site.stop();
    site.remove();
  }
}

// ---------------------------------------------------------------------------
// Replay addresses that trickle, are too large or lead elsewhere
// ---------------------------------------------------------------------------

// An answer of the test's server that sends a start, then what more(write)
// sends, and records how much it sent and whether the page hung up.
function held(record, head, start, more = () => {}) {
  return (request, response) => {
    const sent = record[request.url.replace(/\?.*/, '')] = { bytes: 0, closed: false, host: request.headers.host };
    response.on('close', () => { sent.closed = true; });
    response.writeHead(200, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store', ...head });
    const write = (bytes) => {
      sent.bytes += bytes.length;
      return response.write(bytes);
    };
    write(Buffer.from(start, 'latin1'));
    more(write, response, sent);
  };
}

const kMiB = 1048576;

// Replays from this site that are not shown, each stopped as soon as its reason
// is known: what the site sends, and what the page must say. None ends by
// itself, so each is told before it could have been read whole.
const strayReplays = [
  { name: 'a trickling replay', file: 'trickle.replay',
    route: (record) => held(record, {}, 'gemlift-recording 2\n', (write, response, sent) => {
      const timer = setInterval(() => { if (!sent.closed) write(Buffer.from('x')); }, 1000);
      response.on('close', () => clearInterval(timer));
    }),
    says: /trickle\.replay did not arrive within 2 seconds \(2\d bytes had come\): the site sends it too slowly/ },
  { name: 'a page sent as a replay, a byte at a time', file: 'page.replay',
    route: (record) => held(record, {}, '<'),
    says: /page\.replay cannot be shown: it is not a replay of the game/ },
  { name: 'a replay announced larger than the limit', file: 'announced.replay',
    route: (record) => held(record, { 'Content-Length': String(300 * kMiB) }, 'gemlift-recording 2\n'),
    says: /announced\.replay cannot be shown: it is larger than any replay the page shows \(at most 256 MiB; the site says 300\.0 MiB\)/ },
  { name: 'a replay that streams past the limit', file: 'endless.replay',
    route: (record) => held(record, {}, 'gemlift-recording 2\n', (write, response, sent) => {
      const chunk = Buffer.alloc(kMiB, 0x20);
      const pump = () => {
        while (!sent.closed && sent.bytes < 320 * kMiB) if (!write(chunk)) return;
        if (!sent.closed) response.end();
      };
      response.on('drain', pump);
      pump();
    }),
    says: /endless\.replay cannot be shown: it is larger than any replay the page shows \(at most 256 MiB\), so the page stopped reading it/ },
];

// The page says that a replay from an address loads, and stops one that
// takes too long (the test site's bound of ?replay-wait, 2 s), one larger than
// the limit, announced or as it streams, and one whose first bytes are not a
// replay's, each with its reason and each before the site had sent it whole;
// a redirect to another site is named as such, that site never asked. The
// shipped page takes no bound from its address. Before, a trickling address
// showed a black area and no word for minutes, the limit was applied once the
// whole body had come, and a redirect was told as a network failure.
export async function checkReplayAddresses(browser) {
  const record = {};
  const routes = { '/replays/elsewhere.replay': (request, response) => {
    record['/replays/elsewhere.replay'] = { bytes: 0, closed: true };
    // The same server under another name: another site.
    response.writeHead(302, { Location: `http://localhost:${site.server.address().port}/replays/trickle.replay` }).end();
  } };
  for (const stray of strayReplays) routes[`/replays/${stray.file}`] = stray.route(record);
  const site = await servedCopy(null, routes);
  const context = await browser.createBrowserContext();
  const told = (page) => page.waitForFunction(() => !document.getElementById('trouble').hidden, { timeout: 30000 })
    .then(() => page.evaluate(() => document.getElementById('trouble').textContent), () => null);
  try {
    const page = await context.newPage();
    const asked = [];
    page.on('request', (r) => asked.push(r.url()));
    // While it trickles, the page says it loads, and how much has come.
    await page.goto(`${site.url}?replay=replays/trickle.replay&replay-wait=2`);
    const loading = await page.waitForFunction(() => /^Loading the replay trickle\.replay from this site/
      .test(document.getElementById('message').textContent), { timeout: 10000 }).then(() => true, () => false);
    const said = await page.evaluate(() => document.getElementById('message').textContent);
    check(loading, `a replay from an address says it loads while it comes (said ${JSON.stringify(said)})`);
    for (const stray of strayReplays) {
      if (stray.file !== 'trickle.replay') await page.goto(`${site.url}?replay=replays/${stray.file}&replay-wait=20`);
      const text = await told(page);
      const sent = record[`/replays/${stray.file}`] || { bytes: 0, closed: false };
      // The page hung up: the server sees it soon after.
      for (let i = 0; i < 50 && !sent.closed; i++) await new Promise((r) => setTimeout(r, 100));
      check(stray.says.test(text || '') && sent.closed && sent.bytes < 300 * kMiB,
        `${stray.name} is stopped, saying why (${JSON.stringify(text)}; the site sent ${sent.bytes} bytes, ` +
        `hung up: ${sent.closed})`);
    }
    delete record['/replays/trickle.replay'];
    await page.goto(`${site.url}?replay=replays/elsewhere.replay`);
    const redirected = await told(page);
    const elsewhere = record['/replays/trickle.replay'];
    check(/elsewhere\.replay is redirected to another site, and the page shows only a replay from this site/.test(redirected || '')
      && !elsewhere, `a replay redirected to another site is named so, that site not asked (${JSON.stringify(redirected)}; ` +
      `asked: ${elsewhere ? elsewhere.host : 'no'})`);
  } finally {
    await context.close();
    await site.stop();
    site.remove();
  }

  // The shipped page keeps its own bound, whatever the address says: a
  // trickle is still loading once the test site's bound has passed.
  if (!shippedDir) return;
  const shipped = await serve(shippedDir, 0, { '/replays/trickle.replay': strayReplays[0].route(record) });
  const page = await browser.newPage();
  try {
    await page.goto(`http://127.0.0.1:${shipped.address().port}/?replay=replays/trickle.replay&replay-wait=1`);
    await page.waitForFunction(() => /^Loading the replay/.test(document.getElementById('message').textContent),
      { timeout: 10000 }).catch(() => {});
    // Three more bytes, a second apart, once it showed the first: well past
    // the asked bound.
    await page.waitForFunction(() => /\(2\d bytes so far\)/.test(document.getElementById('message').textContent),
      { timeout: 10000 }).catch(() => {});
    const sent = record['/replays/trickle.replay'];
    const before = sent.bytes;
    while (sent.bytes < before + 3 && !sent.closed) await new Promise((r) => setTimeout(r, 200));
    const still = await page.evaluate(() => document.getElementById('trouble').hidden
      && /^Loading the replay/.test(document.getElementById('message').textContent));
    check(still, 'the shipped page takes no bound for a replay from its address');
  } finally {
    await page.close();
    await new Promise((done) => { shipped.close(done); shipped.closeAllConnections(); });
  }
}
