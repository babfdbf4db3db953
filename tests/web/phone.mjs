// The browser tests of phones: turned, turned in the middle of a drag, boxes
// that fit a small screen, and what a screen reader is told.
import fs from 'node:fs';
import { spawnSync } from 'node:child_process';
import { Game, check, kClock, replay } from './harness.mjs';
import { downloadReplay } from './replays.mjs';

// A first level steered by a finger on a phone held upright, which is turned on
// its side and back during the level (a box opened and closed by taps while on
// its side), with swipes on the page around the canvas, which stays where it
// is: the game then ends by touch and its downloaded replay plays headless to
// the same end. The layer's area (where boxes open) follows each turn, so the
// recording holds the areas of both.
export const upright = { width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const onItsSide = { width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true, isLandscape: true };

export async function checkPhoneTurned(browser, server) {
  const game = await Game.open(browser, server, kClock + 2, upright);
  const jewels = game.jewels();
  const canvasBox = () => game.page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return [b.left, b.top, b.width, b.height, scrollX, scrollY];
  });
  // The viewport turned: the program shows the new area at once (before, not
  // until its next input or tick), and so is settled again.
  const turn = async (viewport) => {
    const n = await game.sleeps();
    await game.page.setViewport(viewport);
    await game.settled(n);
  };
  // Swipes on the page's header and footer, up and down.
  const swipe = async () => {
    const before = await canvasBox();
    const cdp = await game.page.createCDPSession();
    const { innerHeight: h, innerWidth: w } = await game.page.evaluate(() => ({ innerHeight, innerWidth }));
    for (const [y, distance] of [[8, -200], [8, 200], [h - 8, 200], [h - 8, -200]])
      await cdp.send('Input.synthesizeScrollGesture', { x: Math.round(w / 2), y, yDistance: distance, gestureSourceType: 'touch', speed: 3000 });
    await game.page.evaluate(() => window.scrollBy(0, 300));
    await cdp.detach();
    const after = await canvasBox();
    return before.every((v, i) => v === after[i]) ? '' : `${before} to ${after}`;
  };
  const steer = async ([jx, jy]) => {
    const [x, y] = await game.pointer();
    await game.slide(250, 120, jx - x, jy - y, 6);
  };
  const areas = [];
  const area = async () => areas.push(await game.page.evaluate(() => {
    const c = document.getElementById('screen');
    const [left, top] = Module.gemliftScreenOrigin;
    return [left, top, left + c.width, top + c.height].join(' ');
  }));
  await game.slide(250, 100, 0, 0, 1);
  await area();
  const moved = [];
  const third = Math.max(1, Math.floor(jewels.length / 3));
  for (let i = 0; i < jewels.length; i++) {
    if (i === third) {
      moved.push(await swipe());
      await turn(onItsSide);
      await area();
      // Help > Our Story by taps, on its side; its OK tapped where the box is.
      await game.tap(70, -10);
      await game.tap(90, 10);
      const okAt = await game.page.evaluate(() => {
        const ids = Object.keys(Module.gemliftWindows).map(Number).sort((a, b) => a - b);
        const main = Module.gemliftWindows[ids[0]], box = Module.gemliftWindows[ids[ids.length - 1]];
        return ids.length > 1 && box.shown ? [box.x - main.x + box.width / 2, box.y - main.y - 20 + box.height - 22] : null;
      });
      check(okAt !== null, 'phone on its side: tapping Help and Our Story opens the story');
      if (okAt) await game.tap(Math.round(okAt[0]), Math.round(okAt[1]));
      check(!(await game.boxOpen()), `phone on its side: tapping the story's OK closes it (at ${okAt})`);
      moved.push(await swipe());
    }
    if (i === 2 * third) {
      await turn(upright);
      moved.push(await swipe());
    }
    await steer(jewels[i]);
  }
  check(moved.every((m) => m === ''), `phone: swipes on the page around the canvas leave it where it is (${moved.filter((m) => m).join('; ')})`);
  check(new Set(areas).size === 2, `phone: the area follows the turns (${areas.join('; ')})`);
  // Lose every man (up into the field and down into the status bar) until the
  // name box opens; the name on the on-screen keyboard, the boxes' OK tapped,
  // "Play again?" No.
  for (let i = 0; i < 12 && !(await game.boxOpen()); i++) {
    const [x, y] = await game.pointer();
    await game.slide(250, 120, 250 - x, 100 - y, 3);
    if (!(await game.boxOpen())) await game.slide(250, 120, 0, 145, 3);
  }
  for (const c of 'Pho') await game.input(3, () => game.page.keyboard.type(c));
  await game.tap(145, 211);   // the name box's OK
  await game.tap(194, 326);   // the table's OK
  check(await game.boxOpen(), 'phone: the game asks whether to play again');
  await game.input(3, () => game.page.keyboard.press('n'), true);
  const ended = await game.page.waitForFunction(() => document.getElementById('ended').classList.contains('shown'),
    { timeout: 10000 }).then(() => true, () => false);
  const file = ended ? await downloadReplay(game, 'phone.replay') : null;
  check(file !== null, `phone: the game ends and its replay is downloaded (ended: ${ended})`);
  await game.page.close();
  if (!file) return;
  const recorded = fs.readFileSync(file, 'latin1').split('\n').filter((l) => l.startsWith('area '));
  const result = spawnSync(replay, ['--verify', file], { encoding: 'utf8', timeout: 60000 });
  let verdict = null;
  try { verdict = JSON.parse(result.stdout); } catch { verdict = null; }
  check(result.status === 0 && verdict && verdict.name === 'Pho' && verdict.men === 0,
    `phone: gemlift-replay --verify ${file} plays the turned phone's game to its end (${result.status}: ` +
    `${result.stdout.trim()} ${result.stderr.trim()}; its areas: ${recorded.join('; ')})`);
}

// A finger steering while the phone turns (and the page lays out anew under
// it): its moves after the turn move the thief by their own distance only, each
// way round. Before, the thief jumped by the canvas's move, (-195, +171) game
// pixels upright, out of the field, which costs a man. Then a finger dragged far
// below keeps the thief on the main window, never over the desktop around it.
export async function checkTurnedMidDrag(browser, server) {
  const game = await Game.open(browser, server, kClock, upright);
  const page = game.page;
  const cssPerPixel = () => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return canvas.getBoundingClientRect().width / canvas.width;
  });
  // One finger's move to a page point, a moment after the one before.
  const moveTo = async (x, y) => {
    const n = await game.sleeps();
    await game.pace(1);
    await page.touchscreen.touchMove(x, y);
    await game.woken(n);
  };
  await game.slide(250, 100, 0, 0, 1);   // the first touch puts the thief there
  await game.front();
  let [x, y] = await game.pageXY(250, 120);
  await game.pace(1);
  await page.touchscreen.touchStart(x, y);
  for (let i = 1; i <= 3; i++) await moveTo(x + i * 4, y);
  x += 12;
  for (const [to, name] of [[onItsSide, 'on its side'], [upright, 'upright']]) {
    const before = await game.pointer();
    // The finger's first move comes at once, as the page is laid out anew
    // (before the program has heard of it, as on a phone), to a point of the
    // turned page; from there it goes on 12 game pixels right and 6 down in 3.
    [x, y] = await page.evaluate(() => {
      const b = document.getElementById('screen').getBoundingClientRect();
      return [b.left + b.width / 2, b.top + b.height / 3];
    });
    await page.setViewport(to);
    await page.touchscreen.touchMove(x, y);
    await game.settled();
    const css = await cssPerPixel();
    for (let i = 1; i <= 3; i++) await moveTo(x + i * 4 * css, y + i * 2 * css);
    const after = await game.pointer();
    const dx = after[0] - before[0], dy = after[1] - before[1];
    check(Math.abs(dx - 12) <= 1 && Math.abs(dy - 6) <= 1,
      `turned mid-drag, ${name}: the thief moves by the finger's distance only (${before} to ${after}; 12, 6 moved)`);
    x += 12 * css;
    y += 6 * css;
  }
  // Far below and far right, and far up and left: on the main window's client
  // area still (its field and status bar, 500 x 260).
  const css = await cssPerPixel();
  const corners = [];
  for (const [fx, fy] of [[600, 900], [-900, -1200]]) {
    for (let i = 1; i <= 4; i++) await moveTo(x + (fx * css * i) / 4, y + (fy * css * i) / 4);
    x += fx * css;
    y += fy * css;
    corners.push(await game.pointer());
  }
  await game.pace(1);
  await page.touchscreen.touchEnd();
  check(corners[0][0] === 499 && corners[0][1] === 259 && corners[1][0] === 0 && corners[1][1] === 0,
    `a finger dragged far past the main window keeps the thief on its edge (${corners.join('; ')})`);
  await page.close();
}

// Where the last box the program opened lies on the page, in CSS pixels, with
// the viewport's size.
async function boxOnPage(page) {
  return page.evaluate(() => {
    const ids = Object.keys(Module.gemliftWindows).map(Number).sort((a, b) => a - b);
    const box = Module.gemliftWindows[ids[ids.length - 1]];
    const canvas = document.getElementById('screen');
    const b = canvas.getBoundingClientRect();
    const css = b.width / canvas.width;
    const [left, top] = Module.gemliftScreenOrigin;
    return { shown: ids.length > 1 && box.shown, left: b.left + (box.x - left) * css, top: b.top + (box.y - top) * css,
      right: b.left + (box.x - left + box.width) * css, bottom: b.top + (box.y - top + box.height) * css,
      width: innerWidth, height: innerHeight, scale: Module.gemliftScale };
  });
}

// The tallest box, the high scores, wholly seen at every size a player has
// (before, 1280 x 900 at ratio 2 played at 5 and cut its bottom 15 rows and
// half its OK, and 1366 x 657 cut it too); on a touch screen the game has the
// whole viewport.
const boxScreens = [
  { name: 'a laptop at ratio 2', width: 1280, height: 900, deviceScaleFactor: 2 },
  { name: 'a laptop at ratio 1.25', width: 1280, height: 720, deviceScaleFactor: 1.25 },
  { name: 'a small laptop', width: 1366, height: 657, deviceScaleFactor: 1 },
  { name: 'a phone upright', ...upright },
  { name: 'a phone on its side', ...onItsSide },
];

export async function checkBoxesFit(browser, server) {
  for (const sc of boxScreens) {
    const game = await Game.open(browser, server, kClock, sc);
    await game.key('g', 'Alt');
    await game.key('s');
    const r = await boxOnPage(game.page);
    const seen = r.shown && r.left >= 0 && r.top >= 0 && r.right <= r.width + 1e-6 && r.bottom <= r.height + 1e-6;
    check(seen, `${sc.name} (${sc.width} x ${sc.height} at ${sc.deviceScaleFactor}): the high scores are wholly seen ` +
      `at ${r.scale} (${JSON.stringify(r)})`);
    await game.page.close();
  }
}

// A small phone on its side (568 x 320): the game has the whole viewport, so it
// plays at 2 (before, the page's header and links took 125 of the 320 pixels
// and it played at 1); the page's controls, folded into a corner, open by a tap
// and work by one. Upright, the page says once that turning it gives a bigger
// game.
export async function checkSmallPhone(browser, server) {
  const small = { width: 568, height: 320, deviceScaleFactor: 3, hasTouch: true, isMobile: true, isLandscape: true };
  const game = await Game.open(browser, server, kClock, small);
  const page = game.page;
  const scale = await page.evaluate(() => Module.gemliftScale);
  const headerShown = await page.evaluate(() => document.querySelector('header').getBoundingClientRect().height);
  check(scale === 2 && headerShown === 0, `a small phone on its side plays at ${scale} (2 wanted), the header folded (${headerShown} high)`);
  // The control in the corner, tapped, shows the header and the links; the
  // sound switch tapped, and tapped back.
  const at = (id) => page.evaluate((name) => {
    const b = document.getElementById(name).getBoundingClientRect();
    const x = b.left + b.width / 2, y = b.top + b.height / 2;
    const top = document.elementFromPoint(x, y);
    return { x, y, height: b.height, on: top !== null && top.id === name };
  }, id);
  const control = await at('page-controls');
  if (control.on) await page.touchscreen.tap(control.x, control.y);
  const download = await at('download');
  const sound = await at('sound');
  // (A tap's click comes a moment after the touch ends.)
  const tapped = async (text) => {
    if (sound.on) await page.touchscreen.tap(sound.x, sound.y);
    return page.waitForFunction((t) => document.getElementById('sound').textContent === t, { timeout: 5000 }, text)
      .then(() => true, () => false);
  };
  const off = (await tapped('Sound: off')) && (await tapped('Sound: on'));
  check(control.on && download.on && download.height >= 44 && sound.height >= 44 && off,
    `a small phone: the page's controls open from the corner and work by touch (${JSON.stringify({ control, download, sound, off })})`);
  await page.close();
  // Upright, the hint comes once (the other checks' phones may have had it).
  const hints = [];
  const tall = await browser.newPage();
  await tall.evaluateOnNewDocument(() => { if (!sessionStorage.getItem('again')) localStorage.removeItem('gemlift-turn-told'); });
  await tall.setViewport(upright);
  for (let i = 0; i < 2; i++) {
    if (i === 0) await tall.goto(`http://127.0.0.1:${server.address().port}/?clock=${kClock}&step`);
    else await tall.reload();
    await tall.waitForFunction(() => window.Module && Module.gemliftReady === true, { timeout: 20000 });
    hints.push(await tall.evaluate(() => {
      sessionStorage.setItem('again', '1');
      const hint = document.getElementById('turn-hint');
      return hint ? hint.textContent : '';
    }));
  }
  check(/Turn the phone/.test(hints[0]) && hints[1] === '', `upright, the page says once that turning the phone gives a bigger game (${JSON.stringify(hints)})`);
  await tall.close();
}

// A screen reader hears what the canvas shows: the open box's title, text and
// buttons, and the status line's men, in Chromium's accessibility tree; the
// canvas keeps its name. Before, it heard "Gemlift, the game" and nothing else.
export async function checkScreenReader(browser, server) {
  const game = await Game.open(browser, server, kClock);
  const names = async () => {
    const cdp = await game.page.createCDPSession();
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    await cdp.detach();
    return nodes.filter((n) => !n.ignored && n.name && n.name.value).map((n) => n.name.value);
  };
  const has = (all, pattern) => all.some((n) => pattern.test(n));
  await game.key('h', 'Alt');
  await game.key('s');
  const open = await names();
  check(has(open, /^Gemlift - Our Story$/) && has(open, /National Museum is in a tissy/) && has(open, /^Buttons: OK\.$/)
    && has(open, /\b\d+ men?\b/) && has(open, /^Gemlift, the game$/),
  `a screen reader hears the story's title, text and button, the men and the canvas's name (${open.filter((n) => n.length < 200).join(' | ')})`);
  await game.key('Escape');
  const closed = await names();
  check(!has(closed, /National Museum/), 'the story closed, the screen reader no longer hears it');
  await game.page.close();
}
