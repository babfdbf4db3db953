// The browser tests of the settings file: kept across a reload and between
// two tabs, after the storage was cleared or with none, and a hidden tab.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { decodePng, encodePng } from './png.mjs';
import { finishNameAndTable, playToTheNameBox } from './game.mjs';
import { Game, check, differences, headless, headlessOrigin, kClock, launch, out } from './harness.mjs';

export async function checkSettingsKept(browser, server) {
  let game = await Game.open(browser, server, kClock);
  // Game > Options: the focus starts on the first speed; down to the third, OK.
  await game.key('g', 'Alt');
  await game.key('o');
  await game.key('ArrowDown');
  await game.key('ArrowDown');
  await game.key('Enter');
  let text = await game.settings();
  check(/Speed=2/i.test(text || ''), `the Options box stores Speed=2 (file: ${JSON.stringify(text)})`);
  await playToTheNameBox(game);
  await finishNameAndTable(game, 'Zed');
  await game.input(3, () => game.page.keyboard.press('n'), true);  // "Play again?" No: the program ends
  await game.page.waitForFunction(() => document.getElementById('ended').classList.contains('shown'),
    { timeout: 10000 });
  check(true, 'the page says the game has ended');

  await game.page.reload();
  game = new Game(game.page, kClock);
  Game.inFront = game;
  await game.settled();
  text = await game.settings();
  check(/Speed=2/i.test(text || '') && /Zed/.test(text || ''),
    `after a reload the file keeps Speed=2 and the entry (file: ${JSON.stringify(text)})`);

  // The page's link loads a settings file of the player's: the game starts
  // again with it, and it is kept.
  const upload = path.join(out, 'TOVARIN.INI');
  fs.writeFileSync(upload, '[Gemlift]\r\nSpeed=0\r\nScores=4200,0,0,0,0,0,0,0,0,0\r\nNames=Old\xebne,-,-,-,-,-,-,-,-,-\r\n', 'latin1');
  const [chooser] = await Promise.all([game.page.waitForFileChooser(), game.page.click('#upload')]);
  await Promise.all([game.page.waitForNavigation({ timeout: 20000 }), chooser.accept([upload])]);
  game = new Game(game.page, kClock);
  Game.inFront = game;
  await game.settled();
  const beforeLoad = text;
  text = await game.settings();
  check(/Speed=0/.test(text || '') && /4200/.test(text || ''), `a loaded settings file is kept (file: ${JSON.stringify(text)})`);

  // Files that are not settings files are refused with a word, and the
  // settings stay as they are (they replaced the high-score table before).
  for (const bad of badSettingsFiles) {
    const file = path.join(out, bad.file);
    fs.writeFileSync(file, bad.bytes);
    await game.page.evaluate(() => { window.gemliftStill = true; document.getElementById('message').textContent = ''; });
    const [chooser] = await Promise.all([game.page.waitForFileChooser(), game.page.click('#upload')]);
    await chooser.accept([file]);
    await game.page.waitForFunction(() => document.getElementById('message').textContent !== '', { timeout: 10000 });
    const said = await game.page.evaluate(() => document.getElementById('message').textContent);
    const still = await game.page.evaluate(() => window.gemliftStill === true);
    const after = await game.settings();
    check(bad.says.test(said) && still && after === text,
      `${bad.name} is refused and the settings stay (said ${JSON.stringify(said)}; page kept: ${still}; file kept: ${after === text})`);
  }

  // The load is undone: the file before it comes back.
  const undoShown = await game.page.evaluate(() => document.getElementById('undo')?.hidden === false);
  if (undoShown) {
    await Promise.all([game.page.waitForNavigation({ timeout: 20000 }), game.page.click('#undo')]);
    game = new Game(game.page, kClock);
    Game.inFront = game;
    await game.settled();
    text = await game.settings();
  }
  const undoGone = await game.page.evaluate(() => document.getElementById('undo')?.hidden === true);
  check(undoShown && text === beforeLoad && undoGone,
    `a load is undone: the file before it is back (offered: ${undoShown}; file: ${JSON.stringify(text)}; offer gone: ${undoGone})`);
  await game.page.close();
}

// Files a player may pick by mistake; each must be refused, saying why.
const badSettingsFiles = [
  { name: 'a picture', file: 'photo.jpg',
    bytes: Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x5b, 0x47, 0x65, 0x6d]),
    says: /not loaded: it is not text but binary/ },
  { name: 'another program\'s settings', file: 'OTHER.INI', bytes: '[Other]\r\nSpeed=0\r\nGemlift=1\r\n',
    says: /not loaded: it has no \[Gemlift\] section/ },
  { name: 'a settings file over 1 MiB', file: 'HUGE.INI',
    bytes: '[Gemlift]\r\nSpeed=0\r\n;' + 'x'.repeat(1048577 - 20) + '\r\n',
    says: /not loaded: it is larger than any settings file/ },
];

export async function checkTwoTabs(browser, server) {
  const a = await Game.open(browser, server, kClock);
  const b = await Game.open(browser, server, kClock + 1);
  await playToTheNameBox(a);
  await playToTheNameBox(b);
  await a.type('Ann');
  await b.type('Ben');
  await Promise.all([a.key('Enter'), b.key('Enter')]);
  await Promise.all([a.key('Enter'), b.key('Enter')]);
  const c = await Game.open(browser, server, kClock);
  const text = (await c.settings()) || '';
  check(/Ann/.test(text) && /Ben/.test(text), `two tabs finishing at once keep both entries (file: ${JSON.stringify(text)})`);
  for (const g of [a, b, c]) await g.page.close();
}

// The number of boxes the program shows (its windows other than the main one).
async function boxesShown(game) {
  return game.page.evaluate(() => {
    const ids = Object.keys(Module.gemliftWindows).map(Number).sort((a, b) => a - b);
    return ids.slice(1).filter((id) => Module.gemliftWindows[id].shown).length;
  });
}

// Game > Options, the speed moved down by steps from the first, OK (a speed
// the file holds already is not written again).
async function saveOptions(game, steps) {
  await game.key('g', 'Alt');
  await game.key('o');
  for (let i = 0; i < steps; i++) await game.key('ArrowDown');
  await game.key('Enter');
}

// The settings file as the browser stored it (not as the program holds it).
async function storedSettings(page) {
  return page.evaluate(() => new Promise((done) => {
    const request = indexedDB.open('/settings');
    request.onerror = () => done(null);
    request.onsuccess = () => {
      const db = request.result;
      try {
        const get = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA').get('/settings/gemlift/TOVARIN.INI');
        get.onsuccess = () => {
          db.close();
          done(get.result ? new TextDecoder('latin1').decode(get.result.contents) : null);
        };
        get.onerror = () => { db.close(); done(null); };
      } catch (e) {
        db.close();
        done(null);
      }
    };
  }));
}

// The browser's storage cleared while the game runs (as "Clear site data"
// does, taking the settings with it): the next save opens the storage again
// and is kept, so a high score made right after is stored, with no word. Before, that save failed ("The
// database connection is closing") and the score was lost. Only when the
// storage cannot be opened again either does the game show its box and the
// page say why; the save after that is stored again.
export async function checkStorageCleared(browser, server) {
  let game = await Game.open(browser, server, kClock);
  await saveOptions(game, 2);
  const session = await game.page.createCDPSession();
  const clear = () => session.send('Storage.clearDataForOrigin', {
    origin: `http://127.0.0.1:${server.address().port}`, storageTypes: 'indexeddb',
  });
  const said = () => game.page.evaluate(() => document.getElementById('message').textContent);
  await clear();
  await playToTheNameBox(game);
  await finishNameAndTable(game, 'Cle');
  let stored = await storedSettings(game.page);
  const quiet = await said();
  check(/NAMES=Cle,/i.test(stored || '') && quiet === '',
    `a high score made right after the storage was cleared is stored, with no word (stored ${JSON.stringify(stored)}; ` +
    `said ${JSON.stringify(quiet)})`);
  await game.key('y');  // "Play again?" Yes

  // Cleared, and refused when opened again.
  await clear();
  await game.page.evaluate(() => {
    indexedDB.open = () => { throw new DOMException('The page may keep nothing now', 'SecurityError'); };
  });
  await saveOptions(game, 1);
  const boxes = await boxesShown(game);
  const told = await said();
  check(boxes === 1 && /storage/.test(told),
    `a save into cleared storage that cannot be opened again shows the game's box and the page says why (${boxes} box; said ${JSON.stringify(told)})`);
  await game.page.evaluate(() => { delete indexedDB.open; });
  // The same save again, once the storage opens: stored (what was cleared stays gone).
  await game.key('Enter');
  await saveOptions(game, 1);
  const after = await boxesShown(game);
  stored = await storedSettings(game.page);
  await game.page.reload();
  game = new Game(game.page, kClock);
  Game.inFront = game;
  await game.settled();
  const text = await game.settings();
  check(after === 0 && /Speed=1/.test(stored || '') && /Speed=1/.test(text || ''),
    `the next save is stored again (${after} box; stored ${JSON.stringify(stored)}; after a reload the file is ${JSON.stringify(text)})`);
  await session.detach();
  await game.page.close();
}

// A browser that keeps nothing for the page (storage turned off, as some
// privacy settings do: reading indexedDB throws). Before, every save was lost
// with no word; now the game plays, the page says so, and a save shows the box.
export async function checkStorageOff(browser, server) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(window, 'indexedDB', {
      get() { throw new DOMException('The page may keep nothing', 'SecurityError'); },
    });
  });
  await page.goto(`http://127.0.0.1:${server.address().port}/?clock=${kClock}&step`);
  const game = new Game(page, kClock);
  Game.inFront = game;
  let started = true;
  try {
    await game.settled();
  } catch {
    started = false;
  }
  const said = await page.evaluate(() => document.getElementById('message').textContent);
  if (started) await saveOptions(game, 1);
  const boxes = started ? await boxesShown(game) : -1;
  check(started && /does not keep this page's storage/.test(said) && boxes === 1,
    `with storage turned off the game plays, the page says so and a save shows the box (started: ${started}; said ${JSON.stringify(said)}; ${boxes} box)`);
  await page.close();
}

// A hidden tab, with the background throttling left on: the game hears that it
// lost the focus, so its guards go on moving behind another tab but cost no man,
// and it hears the focus come back. Its pictures equal the headless program's
// told of the focus going and coming, with the same ticks between. (A page that
// told the game nothing when hidden would lose men there.)
export async function checkHiddenTab(server) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-chromium-'));
  const browser = await launch(profile, true);
  try {
    const game = await Game.open(browser, server, kClock);
    const [jewel] = game.jewels();
    // Next to a jewel, where the guards pass.
    await game.move(jewel[0] + 20, jewel[1]);
    let n = await game.sleeps();
    const other = await browser.newPage();
    await other.bringToFront();
    Game.inFront = null;
    await game.page.waitForFunction((k) => Module.gemliftSleeps > k, { timeout: 5000, polling: 50 }, n).catch(() => {});
    await game.settled();
    const hidden = await game.page.evaluate(() => document.visibilityState);
    game.script.push('focus out');
    await game.ticks(40);
    game.script.push('tick 40');
    const lines = [...game.script, `screenshot ${path.join(out, 'headless-hidden.png')} screen`];
    headless(kClock, lines, path.join(out, 'headless-hidden-dir'));
    const canvas = await game.picture();
    fs.writeFileSync(path.join(out, 'web-hidden.png'), encodePng(canvas));
    const diff = differences(decodePng(fs.readFileSync(path.join(out, 'headless-hidden.png'))), await headlessOrigin(game), canvas);
    check(hidden === 'hidden' && diff === 0,
      `a hidden tab (${hidden}) moves its guards without costing a man, as the headless game told the focus went (${diff} pixels differ)`);
    n = await game.sleeps();
    await game.page.bringToFront();
    await game.page.waitForFunction((k) => Module.gemliftSleeps > k, { timeout: 5000, polling: 20 }, n).then(() => true, () => false);
    await game.settled();
    game.script.push('focus in');
    await game.tick(3);
    const back = await game.picture();
    headless(kClock, [...game.script, `screenshot ${path.join(out, 'headless-back.png')} screen`], path.join(out, 'headless-back-dir'));
    const diffBack = differences(decodePng(fs.readFileSync(path.join(out, 'headless-back.png'))), await headlessOrigin(game), back);
    check(diffBack === 0, `back in front, the game plays on as the headless game given the focus back (${diffBack} pixels differ)`);
    await other.close();
    await game.page.close();
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}
