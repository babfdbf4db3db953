// The browser build in a real Chromium: the test site (build-web/test-site,
// whose program takes ?step and ?clock=N and tells the test where its windows
// are) served on 127.0.0.1, driven with real mouse and key events, its canvas compared pixel
// for pixel with the headless backend's whole-screen pictures for the same clock
// and the same input, and its settings file kept across a reload and between
// two tabs finishing a game at once. The page also: is valid HTML and runs under
// the site's content security policy; says in words why the game cannot start
// (opened as a file, the program missing or wrong); keeps a high score made
// right after the browser's storage was cleared under it; refuses a file that
// is not a settings file and undoes a load; reloads with no network; keeps
// builds whole while a new one is uploaded file by file; bounds and tells
// replay addresses.
// The shipped site (build-web/site) has none of the test site's hooks: its
// clock runs whatever the page's address says.
//
// Usage: node tests/web/web_test.mjs SITE_DIR REPLAY [OUT_DIR] [SHIPPED_SITE_DIR]
// GEMLIFT_WEB_CHECKS=NAME,... runs only the checks of those names (as the run
// prints them: "phone turned", "touch", ...).
// Exit status 0 pass, 1 fail, 77 skipped (no site built, or no Chromium).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { serve, contentSecurityPolicy } from './serve.mjs';
import { decodePng, encodePng } from './png.mjs';

const [siteDir, replay, outArg, shippedDir] = process.argv.slice(2);
const out = outArg || fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-web-'));
fs.mkdirSync(out, { recursive: true });

function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}
if (!siteDir || !replay) {
  console.error('usage: web_test.mjs SITE_DIR REPLAY [OUT_DIR] [SHIPPED_SITE_DIR]');
  process.exit(2);
}
if (!fs.existsSync(path.join(siteDir, 'index.html'))) skip(`no site in ${siteDir}: run tools/build-web.sh --test-hooks`);

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}
const chromium = findChromium();
if (!chromium) skip('no Chromium on PATH (set CHROMIUM)');
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  skip('puppeteer-core is not installed: run npm ci in tests/web');
}

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
  return ok;
}

// ---------------------------------------------------------------------------
// The headless program: the same clock and input as a replay script
// ---------------------------------------------------------------------------

// Runs the replay driver on a script; returns the whole-screen pictures it took,
// by name, with the screen's origin (the layer-screen point of their top-left).
function headless(clock, lines, dir) {
  fs.mkdirSync(dir, { recursive: true });
  const script = lines.join('\n') + '\n';
  const result = spawnSync(replay, ['--clock', String(clock), '--dir', dir], {
    input: script, encoding: 'utf8', timeout: 60000,
  });
  if (result.status !== 0) throw new Error(`replay failed (${result.status}): ${result.stderr}`);
  return result.stdout;
}

// ---------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------

// The replay driver's name of a key puppeteer presses.
function replayKey(name, modifier) {
  const names = { Escape: 'Esc', ArrowDown: 'Down', ArrowUp: 'Up', ArrowLeft: 'Left', ArrowRight: 'Right', ' ': 'Space' };
  const key = names[name] || (name.length === 1 ? name.toUpperCase() : name);
  return modifier ? `${modifier}+${key}` : key;
}

class Game {
  constructor(page, clock) {
    this.page = page;
    this.clock = clock;
    this.script = [];  // the same input as replay lines, to ask the headless program
  }

  // Where the jewels lie now, asked of the headless program given the same
  // clock and input: [[x, y], ...] of the jewels still on the floor.
  jewels() {
    const output = headless(this.clock, [...this.script, 'state'], fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-ask-')));
    const lines = output.trim().split('\n');
    const state = JSON.parse(lines[lines.length - 1]);
    return state.jewels.filter((j) => j[2]).map((j) => [j[0], j[1]]);
  }

  static async open(browser, server, clock, viewport = { width: 1280, height: 900 }) {
    const query = `?clock=${clock}&step`;
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    // Whatever the site's policy refuses the page, in every document it loads.
    await page.evaluateOnNewDocument(() => {
      window.gemliftRefused = [];
      document.addEventListener('securitypolicyviolation',
        (e) => window.gemliftRefused.push(`${e.violatedDirective} ${e.blockedURI}`));
    });
    await page.setViewport(viewport);
    const started = Date.now();
    const response = await page.goto(`http://127.0.0.1:${server.address().port}/${query}`);
    const game = new Game(page, clock);
    game.policy = response.headers()['content-security-policy'];
    Game.inFront = game;
    game.errors = errors;
    await game.settled();
    game.firstPictureMs = Date.now() - started;
    return game;
  }

  // Waits until the program sleeps again with nothing to do (the stepped clock
  // stands still, so it then waits for the next input or clock step).
  // The events of one real input may reach the program in more than one
  // task (a key's down and up), so it has settled only when it still sleeps,
  // not woken again, a moment later.
  async settled(after = -1) {
    const deadline = Date.now() + 20000;
    for (;;) {
      await this.page.waitForFunction(
        (n) => window.Module && Module.gemliftSleeps > n && Module.gemliftIdle === true,
        { timeout: Math.max(1, deadline - Date.now()), polling: 5 }, after);
      const before = await this.sleeps();
      await new Promise((r) => setTimeout(r, 30));
      const still = await this.page.evaluate((n) => Module.gemliftIdle === true && Module.gemliftSleeps === n, before);
      if (still) return;
      if (Date.now() > deadline) throw new Error('the program did not settle within 20 s');
    }
  }

  async sleeps() {
    return this.page.evaluate(() => (window.Module && Module.gemliftSleeps) || 0);
  }

  // Where a client point of the main window is on the page, in CSS pixels.
  async pageXY(x, y) {
    return this.page.evaluate((cx, cy) => {
      const canvas = document.getElementById('screen');
      const box = canvas.getBoundingClientRect();
      const scale = box.width / canvas.width;
      // The main window is the first the program made; its client area starts
      // under the menu bar, 20 pixels into its surface.
      const ids = Object.keys(Module.gemliftWindows).map(Number).sort((a, b) => a - b);
      const main = Module.gemliftWindows[ids[0]];
      const area = Module.gemliftScreenOrigin;
      const ox = main.x - area[0], oy = main.y - area[1] + 20;
      return [box.left + (ox + cx + 0.5) * scale, box.top + (oy + cy + 0.5) * scale];
    }, x, y);
  }

  // The layer-screen pixel of a client point of the main window.
  async screenXY(x, y) {
    return this.page.evaluate((cx, cy) => {
      const ids = Object.keys(Module.gemliftWindows).map(Number).sort((a, b) => a - b);
      const main = Module.gemliftWindows[ids[0]];
      return [main.x + cx, main.y + 20 + cy];
    }, x, y);
  }

  // Where the layer last heard the pointer, in client pixels of the main window.
  async pointer() {
    const [x0, y0] = await this.screenXY(0, 0);
    const [x, y] = await this.page.evaluate(() => Module.gemliftPointer || [NaN, NaN]);
    return [x - x0, y - y0];
  }

  // A finger: a tap at a client point, and a slide from one page point by a
  // client distance in steps. Touch moves are not replay lines: the script
  // gets the moves the layer heard.
  async tap(x, y) {
    await this.front();
    const [px, py] = await this.pageXY(x, y);
    const n = await this.sleeps();
    await this.pace(3);
    await this.page.touchscreen.tap(px, py);
    await this.settled(n);
  }

  async boxOpen() {
    return this.page.evaluate(() => Object.values(Module.gemliftWindows).filter((w) => w.shown).length > 1);
  }

  async slide(fromX, fromY, dx, dy, steps = 8) {
    await this.front();
    const [px, py] = await this.pageXY(fromX, fromY);
    const scale = await this.page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return canvas.getBoundingClientRect().width / canvas.width;
    });
    let n = await this.sleeps();
    await this.pace(1);
    await this.page.touchscreen.touchStart(px, py);
    for (let i = 1; i <= steps; i++) {
      await this.pace(1);
      await this.page.touchscreen.touchMove(px + (dx * scale * i) / steps, py + (dy * scale * i) / steps);
      await this.woken(n);
      n = await this.sleeps();
      const [hx, hy] = await this.pointer();
      this.script.push(`move ${hx} ${hy}`);
    }
    await this.pace(1);
    await this.page.touchscreen.touchEnd();
    await this.woken(n);
  }

  // A finger's move that stays within the thief's pixel wakes nothing: settled
  // if woken within a moment, else it had nothing to do.
  async woken(n) {
    const woke = await this.page.waitForFunction((k) => Module.gemliftSleeps > k, { timeout: 300, polling: 5 }, n)
      .then(() => true, () => false);
    if (woke) await this.settled(n);
  }

  // Headless Chromium runs a page that is not in front slowly, as a background
  // tab: the page acted on comes to the front first.
  async front() {
    if (Game.inFront === this) return;
    await this.page.bringToFront();
    Game.inFront = this;
  }

  // Each input comes a moment after the one before, as a person's hand gives
  // them: the stepped clock moves on a millisecond for each event the page
  // may hand the program for it, and the headless program waits as long.
  // (With the clock standing still, the recording the page makes takes no more
  // than 64 input moments in a timer tick, so the 65th came a tick later, after
  // a timer the headless program never fired.) The timer due on the way fires
  // first in both.
  async pace(events) {
    await this.page.evaluate((us) => Module._gemlift_advance_clock_by(us), events * 1000);
    this.script.push(`wait ${events}`);
  }

  // An input the script does not mirror (a name typed on the phone's
  // keyboard, the key that ends the program), paced as the others for the
  // events events act sends; settled after it unless the program ends.
  async input(events, act, ends = false) {
    await this.front();
    const n = await this.sleeps();
    await this.pace(events);
    await act();
    if (!ends) await this.settled(n);
  }

  async move(x, y) {
    await this.front();
    const n = await this.sleeps();
    await this.pace(1);
    this.script.push(`move ${x} ${y}`);
    const [px, py] = await this.pageXY(x, y);
    await this.page.mouse.move(px, py);
    await this.settled(n);
  }

  async click(x, y) {
    await this.front();
    const [px, py] = await this.pageXY(x, y);
    const n = await this.sleeps();
    await this.pace(3);
    this.script.push(`click ${x} ${y}`);
    await this.page.mouse.move(px, py);
    await this.page.mouse.down();
    await this.page.mouse.up();
    await this.settled(n);
  }

  async key(name, modifier) {
    await this.front();
    const n = await this.sleeps();
    await this.pace(modifier ? 4 : 2);
    this.script.push(`key ${replayKey(name, modifier)}`);
    if (modifier) await this.page.keyboard.down(modifier);
    await this.page.keyboard.press(name);
    if (modifier) await this.page.keyboard.up(modifier);
    await this.settled(n);
  }

  async type(text) {
    for (const c of text) await this.key(c);
  }

  // Timer ticks, while the game's timer runs: the clock moves to the next
  // tick the program waits for. Timers fall due on whole ticks of the clock
  // (54.925 ms); the program also wakes to store its recording's lines a
  // second after it wrote them, which is no tick: the clock goes on to the
  // tick after it, as the headless program's does.
  async tick(count = 1) {
    await this.front();
    this.script.push(`tick ${count}`);
    await this.ticks(count);
  }

  // The same, of a page that need not be in front; the script is the caller's.
  async ticks(count) {
    for (let i = 0; i < count; i++) {
      const n = await this.sleeps();
      const moved = await this.page.evaluate((tickUs) => {
        if (!(Module.gemliftDeadlineUs >= 0)) return false;
        Module._gemlift_advance_clock(Math.ceil(Module.gemliftDeadlineUs / tickUs) * tickUs);
        return true;
      }, kTickUs);
      if (!moved) return;
      await this.settled(n);
    }
  }

  // The canvas as RGB, with the layer-screen point of its top-left pixel.
  async picture() {
    const data = await this.page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < pixels.length; i += 4) text += String.fromCharCode(pixels[i], pixels[i + 1], pixels[i + 2]);
      return { width: canvas.width, height: canvas.height, rgb: btoa(text), origin: Module.gemliftScreenOrigin };
    });
    return { width: data.width, height: data.height, rgb: new Uint8Array(Buffer.from(data.rgb, 'base64')), origin: data.origin };
  }

  async settings() {
    return this.page.evaluate(() => {
      try {
        return new TextDecoder('latin1').decode(Module.FS.readFile('/settings/gemlift/TOVARIN.INI'));
      } catch (e) {
        return null;
      }
    });
  }
}

// Compares a headless whole-screen picture (its top-left at origin) with the
// part of the canvas it covers; returns the number of differing pixels. What
// lies past the canvas differs, unless onCanvas: then only what the canvas
// shows is compared (a box taller than the canvas).
function differences(headlessPicture, origin, canvas, onCanvas = false) {
  let count = 0;
  const dx = origin[0] - canvas.origin[0], dy = origin[1] - canvas.origin[1];
  for (let y = 0; y < headlessPicture.height; y++) {
    for (let x = 0; x < headlessPicture.width; x++) {
      const cx = x + dx, cy = y + dy;
      const i = (y * headlessPicture.width + x) * 3;
      if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) { if (!onCanvas) count++; continue; }
      const j = (cy * canvas.width + cx) * 3;
      if (headlessPicture.rgb[i] !== canvas.rgb[j] || headlessPicture.rgb[i + 1] !== canvas.rgb[j + 1]
          || headlessPicture.rgb[i + 2] !== canvas.rgb[j + 2]) count++;
    }
  }
  return count;
}



// ---------------------------------------------------------------------------
// The checks
// ---------------------------------------------------------------------------

const kClock = 1234;
const kTickUs = 54925;  // the timers' tick, in microseconds

// The layer-screen point of the top-left of the headless whole-screen picture:
// the top-left corner of every shown window taken together.
async function headlessOrigin(game) {
  const windows = await game.page.evaluate(() => Object.values(Module.gemliftWindows || {}));
  const shown = windows.filter((w) => w.shown);
  return [Math.min(...shown.map((w) => w.x)), Math.min(...shown.map((w) => w.y))];
}

// Each step: what the page does (the headless program is given the same, as
// the script mirrors it). A step that takes a picture names it.
const pictureSteps = [
  { shot: 'first' },
  { act: (g) => g.key('F3'), shot: 'pause' },
  { act: (g) => g.key('Escape') },
  { act: (g) => g.move(209, 168), shot: 'jewel', cursor: true },
  { act: (g) => g.tick(3), shot: 'ticks' },
  { act: (g) => g.key('g', 'Alt') },
  { act: (g) => g.key('o'), shot: 'options' },
];

async function checkPictures(browser, server) {
  const game = await Game.open(browser, server, kClock);
  check(game.errors.length === 0, `the page starts without errors ${game.errors.join('; ')}`);
  for (const step of pictureSteps) {
    if (step.act) await step.act(game);
    if (step.cursor) {
      // Over the field the thief is the page's cursor: the cursor resource as a
      // picture, grown with the canvas, its hot spot at its top-left.
      const cursor = await game.page.evaluate(() => document.getElementById('screen').style.cursor);
      check(/^image-set\(url\("?data:image\/png;base64,[^)]*"?\) 1x\) 0 0, default$/.test(cursor), `the thief is a picture cursor (${cursor.slice(0, 40)}...${cursor.slice(-12)})`);
    }
    if (!step.shot) continue;
    const shot = path.join(out, `headless-${step.shot}.png`);
    headless(kClock, [...game.script, `screenshot ${shot} screen`], path.join(out, 'headless-dir'));
    const canvas = await game.picture();
    fs.writeFileSync(path.join(out, `web-${step.shot}.png`), encodePng(canvas));
    const expected = decodePng(fs.readFileSync(shot));
    const origin = await headlessOrigin(game);
    const diff = differences(expected, origin, canvas);
    check(diff === 0, `picture "${step.shot}": canvas equals the headless picture (${diff} pixels differ; see ${out})`);
  }
  // The policy a static host sets refuses nothing the page does: no inline
  // script or style, the program compiled, the thief's cursor a data: picture.
  const refused = await game.page.evaluate(() => window.gemliftRefused);
  check(game.policy === contentSecurityPolicy && refused.length === 0,
    `the page plays under the site's content security policy (sent: ${!!game.policy}; refused: ${JSON.stringify(refused)})`);
  // The names a screen reader gives the game and the page's controls.
  const names = [];
  const walk = (node) => { if (node.name) names.push(`${node.role}:${node.name}`); (node.children || []).forEach(walk); };
  walk(await game.page.accessibility.snapshot({ interestingOnly: false }));
  for (const expected of ['application:Gemlift, the game', 'button:Load a settings file', 'button:Download your settings file'])
    check(names.includes(expected), `the page names "${expected}" (${names.filter((n) => /^(application|button|canvas)/.test(n)).join(', ')})`);
  await game.page.close();
}

// The page's markup, as html-validate's recommended rules see it, with no
// style element either (a strict policy refuses it).
async function checkMarkup() {
  let HtmlValidate;
  try {
    ({ HtmlValidate } = await import('html-validate'));
  } catch {
    check(false, 'html-validate is installed (npm ci in tests/web)');
    return;
  }
  const validator = new HtmlValidate({
    root: true, extends: ['html-validate:recommended'], rules: { 'no-style-tag': 'error', 'no-inline-style': 'error' },
  });
  const report = await validator.validateFile(path.join(siteDir, 'index.html'));
  const errors = report.results.flatMap((r) => r.messages).filter((m) => m.severity === 2);
  check(errors.length === 0, `index.html is valid HTML (html-validate: ${errors.length} errors` +
    `${errors.map((m) => `; ${m.line}:${m.column} ${m.message}`).join('')})`);
  // The policy the hosting guide gives is the one the page is tested under.
  const guide = fs.readFileSync(new URL('../../docs/browser.md', import.meta.url), 'utf8');
  check(guide.includes(`    ${contentSecurityPolicy}\n`), 'docs/browser.md gives the content security policy the test uses');
}

// ---------------------------------------------------------------------------
// A site that went wrong
// ---------------------------------------------------------------------------

// A copy of the site, changed, served on a port of its own: its own origin, so
// no service worker or storage of another check reaches it.
async function servedCopy(change, routes = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-site-'));
  fs.cpSync(siteDir, dir, { recursive: true });
  if (change) change(dir);
  const server = await serve(dir, 0, routes);
  return {
    dir, server, url: `http://127.0.0.1:${server.address().port}/`,
    // Stops serving at once, open connections too: the site is gone.
    stop: () => new Promise((done) => { server.close(done); server.closeAllConnections(); }),
    remove: () => fs.rmSync(dir, { recursive: true, force: true }),
  };
}

// What the page says in place of the game; null when it says nothing.
async function troubleText(page) {
  try {
    await page.waitForFunction(() => !document.getElementById('trouble').hidden, { timeout: 10000 });
  } catch {
    return null;
  }
  return page.evaluate(() => document.getElementById('trouble').innerText);
}

// Each way the game cannot start, and what the page must say about it (a page
// that showed only black before).
const failureCases = [
  { name: 'the page opened as a file', file: true,
    says: [/cannot start from a file/, /python3 -m http\.server 8000/, /open http:\/\/localhost:8000\//] },
  { name: 'no gemlift.wasm on the site', change: (dir) => fs.rmSync(path.join(dir, 'gemlift.wasm')),
    says: [/could not be loaded/, /no gemlift\.wasm/, /404/] },
  { name: 'the host answers gemlift.wasm with a page',
    change: (dir) => fs.copyFileSync(path.join(dir, 'index.html'), path.join(dir, 'gemlift.wasm')),
    says: [/not the game's program/] },
  { name: 'no gemlift.js on the site', change: (dir) => fs.rmSync(path.join(dir, 'gemlift.js')),
    says: [/could not be loaded/, /no gemlift\.js/] },
];

async function checkFailures(browser) {
  for (const c of failureCases) {
    const site = c.file ? null : await servedCopy(c.change);
    const page = await browser.newPage();
    const folder = fs.realpathSync(siteDir);
    await page.goto(c.file ? `file://${folder}/index.html` : site.url);
    const text = await troubleText(page);
    // Opened as a file, the command to copy names the page's own folder.
    const ok = text !== null && c.says.every((r) => r.test(text)) && (!c.file || text.includes(`cd '${folder}' &&`));
    check(ok, `${c.name}: the page says so (${JSON.stringify(text)})`);
    await page.close();
    if (site) {
      await site.stop();
      site.remove();
    }
  }
}

// Loses a game that scored one jewel: collects it, then moves out of the field
// until no man is left and once more, which asks for the name.
async function playToTheNameBox(game) {
  const [jewel] = game.jewels();
  await game.move(jewel[0], jewel[1]);
  for (let i = 0; i < 10; i++) {
    await game.move(250, 100 + i);
    await game.move(250, 245);
  }
}

async function finishNameAndTable(game, name) {
  await game.type(name);
  await game.key('Enter');   // the name box
  await game.key('Enter');   // the high-score table
}

async function checkSettingsKept(browser, server) {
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

async function checkTwoTabs(browser, server) {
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
async function checkStorageCleared(browser, server) {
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
async function checkStorageOff(browser, server) {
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

// After one visit the site is kept and can be installed: with no network and
// no server at all, a reload starts the game. A new build then replaces the
// kept one.
async function checkOffline(browser) {
  const site = await servedCopy();
  const port = site.server.address().port;
  let game = await Game.open(browser, site.server, kClock);
  // The worker has kept every file once it is active, and then answers the page.
  const kept = await game.page.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then(() => true), new Promise((done) => setTimeout(() => done(false), 10000))]));
  if (!kept || !(await game.page.evaluate(() => navigator.serviceWorker.controller !== null))) {
    check(false, 'a service worker keeps the site after one visit');
    await game.page.close();
    await site.stop();
    site.remove();
    return;
  }
  // What the browser asks of an app it offers to install: the manifest, its
  // icons, the worker answering the page.
  const cdp = await game.page.createCDPSession();
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  const manifest = await cdp.send('Page.getAppManifest');
  await cdp.detach();
  check(installabilityErrors.length === 0 && manifest.errors.length === 0,
    `the browser can install the game as an app (${JSON.stringify(installabilityErrors.concat(manifest.errors))})`);
  await site.stop();
  await game.page.setOfflineMode(true);
  let started = true;
  try {
    await game.page.reload();
    game = new Game(game.page, kClock);
    Game.inFront = game;
    await game.settled();
  } catch (e) {
    started = false;
  }
  const first = started ? await game.picture() : null;
  const expected = decodePng(fs.readFileSync(path.join(out, 'headless-first.png')));
  const diff = started ? differences(expected, await headlessOrigin(game), first) : -1;
  check(started && diff === 0, `offline, with the server gone, a reload starts the game (started: ${started}; ${diff} pixels differ)`);

  // A new build on the same site (its page's title changed): its worker keeps
  // the new files, and once the old build's page is gone, drops the old.
  await game.page.setOfflineMode(false);
  const oldVersion = workerVersion(site.dir);
  fs.writeFileSync(path.join(site.dir, 'index.html'),
    fs.readFileSync(path.join(site.dir, 'index.html'), 'utf8').replace('<title>Gemlift</title>', '<title>Gemlift (new)</title>'));
  writeWorker(site.dir);
  const newVersion = workerVersion(site.dir);
  const again = await serve(site.dir, port);
  await game.page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  let caches = null;
  try {
    await game.page.waitForFunction(async (name) => {
      const registration = await navigator.serviceWorker.getRegistration();
      return (await caches.keys()).includes(name) && !registration.installing && !registration.waiting
        && registration.active.state === 'activated';
    }, { timeout: 15000, polling: 100 }, `gemlift-${newVersion}`);
  } catch {}
  await game.page.reload();
  const title = await game.page.title();
  await game.page.reload();
  const builds = () => game.page.evaluate(async () => (await caches.keys()).filter((name) => name !== 'gemlift-pages'));
  await game.page.waitForFunction(async (name) => (await caches.keys()).filter((n) => n !== 'gemlift-pages').join() === name,
    { timeout: 5000, polling: 100 }, `gemlift-${newVersion}`).catch(() => {});
  caches = await builds();
  check(newVersion !== oldVersion && caches.join() === `gemlift-${newVersion}` && title === 'Gemlift (new)',
    `a new build replaces the kept site (caches: ${caches.join()}; page: ${title})`);
  await game.page.close();
  await new Promise((done) => { again.close(done); again.closeAllConnections(); });
  site.remove();
}

// ---------------------------------------------------------------------------
// Whole builds: a new one uploaded file by file
// ---------------------------------------------------------------------------

const sourceRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// Writes a site's worker as the build does, from the site's other files and
// the worker's source (or another template).
function writeWorker(dir, template = path.join(sourceRoot, 'web', 'service-worker.js')) {
  const result = spawnSync('cmake', [`-DSITE_DIR=${dir}`, `-DTEMPLATE=${template}`, '-P',
    path.join(sourceRoot, 'web', 'site-version.cmake')], { encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`site-version.cmake failed: ${result.stderr}`);
}

function workerVersion(dir) {
  return /const kVersion = '([^']*)'/.exec(fs.readFileSync(path.join(dir, 'service-worker.js'), 'utf8'))[1];
}

// The files the worker keeps, by name, with the SHA-256 it wrote for each.
function workerDigests(dir) {
  const list = /const kBuild = '([^']*)'/.exec(fs.readFileSync(path.join(dir, 'service-worker.js'), 'utf8'))[1];
  return new Map(list.split(' ').map((entry) => entry.split(':')));
}

function sha256(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex');
}

// Every file of a folder by name with its SHA-256.
function folderDigests(dir) {
  return new Map(fs.readdirSync(dir).sort().map((name) => [name, sha256(fs.readFileSync(path.join(dir, name)))]));
}

// The worker the build writes: the same files give the same worker; a change
// to any one file (the worker's own source too) is a new version, and the
// worker's SHA-256 of that file is the new file's. A file of the build the
// worker did not know would be kept unchecked, a version unchanged would keep
// the old cache for good.
async function checkBuildVersions() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-build-'));
  try {
    fs.cpSync(siteDir, dir, { recursive: true });
    writeWorker(dir);
    const built = fs.readFileSync(path.join(siteDir, 'service-worker.js'), 'utf8');
    const files = folderDigests(siteDir);
    files.delete('service-worker.js');
    const listed = workerDigests(dir);
    check(fs.readFileSync(path.join(dir, 'service-worker.js'), 'utf8') === built
      && [...files].every(([name, digest]) => listed.get(name) === digest) && listed.size === files.size,
    `the worker names every file of the site with its SHA-256, the same for the same files (${listed.size} of ${files.size})`);
    const version = workerVersion(dir);
    const template = path.join(dir, '..', path.basename(dir) + '-worker.js');
    fs.writeFileSync(template, fs.readFileSync(path.join(sourceRoot, 'web', 'service-worker.js'), 'utf8') + '\n// changed\n');
    const unchanged = [];
    for (const name of [...files.keys(), 'service-worker.js']) {
      const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-build-'));
      fs.cpSync(siteDir, copy, { recursive: true });
      if (name === 'service-worker.js') {
        writeWorker(copy, template);
      } else {
        fs.appendFileSync(path.join(copy, name), '\n');
        writeWorker(copy);
      }
      const digests = workerDigests(copy);
      const others = [...files].filter(([n]) => n !== name).every(([n, d]) => digests.get(n) === d);
      const own = name === 'service-worker.js' || digests.get(name) === sha256(fs.readFileSync(path.join(copy, name)));
      if (workerVersion(copy) === version || !others || !own) unchanged.push(name);
      fs.rmSync(copy, { recursive: true, force: true });
    }
    fs.rmSync(template, { force: true });
    check(unchanged.length === 0, `a change to any file of the site is a new version with that file's SHA-256 ` +
      `(not: ${unchanged.join(', ') || 'none'})`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The orders a host may upload a new build in: its worker (and page) first,
// or last.
const uploadOrders = [
  { name: 'the worker first', files: (names) => ['service-worker.js', 'index.html',
    ...names.filter((n) => n !== 'service-worker.js' && n !== 'index.html')] },
  { name: 'the worker last', files: (names) => [...names.filter((n) => n !== 'service-worker.js'), 'service-worker.js'] },
];

// The builds a page's files belong to ('A', 'B'), from the files it loaded:
// a file the two builds share belongs to both. Empty when the page ran a mix.
function buildsOf(loaded, builds) {
  let fits = Object.keys(builds);
  for (const [name, digest] of loaded) {
    if (Object.values(builds).some((files) => files.has(name))) fits = fits.filter((b) => builds[b].get(name) === digest);
  }
  return fits;
}

// A page that records the site's files it loads, by name with their SHA-256.
async function recordingPage(context, site) {
  const page = await context.newPage();
  page.loaded = new Map();
  page.pending = [];
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  page.on('response', (response) => {
    const url = new URL(response.url());
    if (url.origin !== new URL(site.url).origin || response.request().method() !== 'GET') return;
    const name = url.pathname === '/' ? 'index.html' : url.pathname.slice(1);
    page.pending.push(response.buffer().then((body) => page.loaded.set(name, sha256(body)), () => {}));
  });
  return page;
}

// Loads the page anew (recording its files anew) until its program started.
async function visit(page, url) {
  page.loaded.clear();
  page.pending.length = 0;
  if (url) await page.goto(url);
  else await page.reload();
  await page.waitForFunction(() => window.Module && Module.gemliftFirstPictureMs !== undefined, { timeout: 20000 });
  await Promise.all(page.pending);
}

// Asks for the worker anew, as a visit does, and waits until its install
// has passed or failed.
async function updated(page) {
  await page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    await registration.update().catch(() => {});
    const deadline = Date.now() + 15000;
    while ((registration.installing || registration.waiting) && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 50));
    }
  });
}

// A site being given a new build (the second differs in its page script),
// file by file in each order, a tab open on its first visit and another
// reloaded after each file: every load runs one build's files, the new one
// only once its worker is in, and once the upload is complete the new build
// is told in both tabs and runs whole after a reload. Before, the new worker
// kept whatever the server had half-way, for good.
async function checkWholeBuilds(browser) {
  const a = siteDir;
  const b = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-build-b-'));
  fs.cpSync(siteDir, b, { recursive: true });
  fs.appendFileSync(path.join(b, 'page.js'), '\n// The second build.\n');
  writeWorker(b);
  const builds = { A: folderDigests(a), B: folderDigests(b) };
  // The files that differ, and the page and the program, which they share.
  const names = [...builds.B.keys()].filter((n) => builds.A.get(n) !== builds.B.get(n) || n === 'index.html'
    || n === 'gemlift.wasm');
  try {
    for (const order of uploadOrders) {
      const site = await servedCopy();
      const context = await browser.createBrowserContext();
      try {
        const first = await recordingPage(context, site);
        await first.setViewport({ width: 800, height: 600 });
        await visit(first, site.url);
        await first.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 15000 });
        const reloaded = await recordingPage(context, site);
        await reloaded.setViewport({ width: 800, height: 600 });
        await visit(reloaded, site.url);
        const seen = [];
        let mixed = 0;
        let early = 0;
        for (const name of order.files(names)) {
          // A host's copy: the file replaced whole.
          fs.copyFileSync(path.join(b, name), path.join(site.dir, name + '.upload'));
          fs.renameSync(path.join(site.dir, name + '.upload'), path.join(site.dir, name));
          const kept = await reloaded.evaluate(() => caches.keys());
          await visit(reloaded);
          const fits = buildsOf(reloaded.loaded, builds);
          await updated(reloaded);
          if (fits.length === 0) mixed++;
          if (!fits.includes('A') && !kept.includes(`gemlift-${workerVersion(b)}`)) early++;
          seen.push(`${name}: ${fits.join('') || 'a mix'}`);
        }
        const told = async (page) => page.waitForFunction(() => /new version of Gemlift is ready/
          .test(document.getElementById('message').textContent), { timeout: 15000 }).then(() => true, () => false);
        const toldFirst = await told(first), toldReloaded = await told(reloaded);
        // The first tab keeps to its build: what it fetches now is its own.
        const own = await first.evaluate(async () => new Uint8Array(await (await fetch('page.js')).arrayBuffer()));
        const ownBuild = sha256(Buffer.from(Object.values(own))) === builds.A.get('page.js');
        await visit(reloaded);
        const last = buildsOf(reloaded.loaded, builds);
        check(mixed === 0 && early === 0 && last.join() === 'B' && reloaded.errors.length === 0,
          `a new build uploaded ${order.name}: every load runs one build, and the new one whole once uploaded ` +
          `(${seen.join('; ')}; then ${last.join('') || 'a mix'}; errors: ${reloaded.errors.join('; ') || 'none'})`);
        check(toldFirst && toldReloaded && ownBuild,
          `uploaded ${order.name}, the new version is told in every tab, the first visit's too, which keeps to its ` +
          `own build (first tab told: ${toldFirst}; reloaded tab told: ${toldReloaded}; its own files: ${ownBuild})`);
      } finally {
        await context.close();
        await site.stop();
        site.remove();
      }
    }
  } finally {
    fs.rmSync(b, { recursive: true, force: true });
  }
}

// The thief as the page's cursor: its picture's side in device pixels, the
// ratio it is shown at, and its colours and half-transparent pixels.
async function cursorPicture(page) {
  return page.evaluate(async () => {
    const style = document.getElementById('screen').style.cursor;
    const m = /^image-set\(url\("?(data:[^")]*)"?\) ([\d.]+)x\)/.exec(style);
    if (!m) return { style: style.slice(0, 40) };
    const image = new Image();
    image.src = m[1];
    await image.decode();
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    let halfTransparent = 0;
    for (let i = 0; i < px.length; i += 4) {
      if (px[i + 3] === 255) colours.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
      else if (px[i + 3] !== 0) halfTransparent++;
    }
    return { side: image.width, ratio: Number(m[2]), colours: colours.size, halfTransparent };
  });
}

// Every viewport shows the whole canvas on whole device pixels: each game pixel
// is scale x scale device pixels (the screenshot against the canvas), the pointer
// reads the pixel under it, and the cursor is crisp at the ratio. Before, a CSS
// scale at ratio 1.25 made pixels 2 and 3 device pixels wide, a 31.6-pixel
// header read the pointer one pixel off, the cursor was blurred by the ratio, a
// phone cut off the menu. The scale is the largest at which the main window and
// its tallest box (the high scores, 339 game pixels) fit, as the desktop picks
// it: at 2 a laptop's page cut off the high scores' OK, at 3 or 4 the 700-pixel
// page's.
const screens = [
  { name: 'laptop', width: 1366, height: 657, ratio: 1, scale: 1, boxes: true },
  { name: 'ratio 1.25', width: 1000, height: 700, ratio: 1.25, scale: 2 },
  { name: 'ratio 1.5', width: 1000, height: 700, ratio: 1.5, scale: 2 },
  { name: 'ratio 2', width: 1000, height: 700, ratio: 2, scale: 3 },
  // (Touch on a phone is the touch check's.)
  { name: 'phone upright', width: 390, height: 844, ratio: 3, mobile: true, scale: 2 },
  { name: 'phone on its side', width: 844, height: 390, ratio: 3, mobile: true, scale: 2 },
  { name: 'smallest', width: 320, height: 320, ratio: 1 },
  { name: '4K', width: 3840, height: 2160, ratio: 1, pixels: false },
];

// The boxes from the menus (Alt, a letter, a letter), each closed again by Esc.
const menuBoxes = [['g', 'o', 'the options box'], ['g', 's', 'the high scores'], ['h', 's', 'the story'],
  ['h', 'i', 'the instructions'], ['h', 'h', 'the hints'], ['h', 'a', 'the About box']];

async function checkScreens(browser, server) {
  for (const sc of screens) {
    const game = await Game.open(browser, server, kClock, {
      width: sc.width, height: sc.height, deviceScaleFactor: sc.ratio, isMobile: !!sc.mobile,
    });
    const at = `${sc.name} (${sc.width} x ${sc.height} at ${sc.ratio})`;
    const g = await game.page.evaluate(() => {
      const c = document.getElementById('screen');
      const b = c.getBoundingClientRect();
      return { left: b.left, top: b.top, right: b.right, bottom: b.bottom, cssW: b.width, width: c.width,
        height: c.height, vw: innerWidth, vh: innerHeight, scale: Module.gemliftScale, ratio: devicePixelRatio };
    });
    check(g.left >= 0 && g.top >= 0 && g.right <= g.vw + 1e-6 && g.bottom <= g.vh + 1e-6,
      `${at}: the canvas lies inside the viewport (${g.left}, ${g.top} to ${g.right}, ${g.bottom})`);
    const whole = Number.isInteger(g.scale) || g.scale < 1;
    check(whole && (sc.scale === undefined || g.scale === sc.scale),
      `${at}: ${g.scale} device pixels a game pixel${sc.scale ? ` (${sc.scale} wanted)` : ''}`);
    if (sc.pixels !== false && g.scale >= 1) {
      // The screenshot, device pixel by device pixel, against the canvas grown by the scale.
      const shot = decodePng(Buffer.from(await game.page.screenshot({ type: 'png' })));
      const canvas = await game.picture();
      const ox = Math.round(g.left * g.ratio), oy = Math.round(g.top * g.ratio);
      let off = 0;
      for (let y = 0; y < canvas.height * g.scale; y++) {
        for (let x = 0; x < canvas.width * g.scale; x++) {
          const i = ((oy + y) * shot.width + ox + x) * 3;
          const j = (Math.floor(y / g.scale) * canvas.width + Math.floor(x / g.scale)) * 3;
          if (shot.rgb[i] !== canvas.rgb[j] || shot.rgb[i + 1] !== canvas.rgb[j + 1] || shot.rgb[i + 2] !== canvas.rgb[j + 2]) off++;
        }
      }
      check(off === 0, `${at}: every game pixel is ${g.scale} x ${g.scale} device pixels on screen (${off} device pixels differ)`);
    }
    {
      // The pointer reads the pixel under it, wherever the canvas starts.
      let wrong = 0;
      for (let i = 0; i < 20; i++) {
        const cx = 13 + i * 23, cy = 7 + i * 11;
        await game.move(cx, cy);
        const [x, y] = await game.pointer();
        if (x !== cx || y !== cy) wrong++;
      }
      check(wrong === 0, `${at}: the pointer maps to the pixel under it (${wrong} of 20 off)`);
      const cursor = await cursorPicture(game.page);
      const cursorScale = Math.min(Math.floor(g.scale), Math.floor(4 * g.ratio));
      check(cursor.ratio === g.ratio && cursor.side === 32 * Math.max(1, cursorScale) && cursor.colours <= 2
        && cursor.halfTransparent === 0,
      `${at}: the thief is crisp (${JSON.stringify(cursor)})`);
    }
    if (sc.boxes) {
      // Every box wholly on the canvas; the headless program, given the
      // canvas's area, shows the same.
      const area = await game.page.evaluate(() => {
        const c = document.getElementById('screen');
        const [left, top] = Module.gemliftScreenOrigin;
        return [left, top, left + c.width, top + c.height];
      });
      game.script.unshift(`area ${area.join(' ')}`);
      // The About box's pictures, beside the headless program as beside the page's.
      const dir = path.join(out, 'headless-laptop-dir');
      fs.mkdirSync(dir, { recursive: true });
      for (const name of ['asp.bmp', 'gemlift.bmp']) {
        const from = path.join(path.dirname(replay), name);
        if (fs.existsSync(from)) fs.copyFileSync(from, path.join(dir, name));
      }
      for (const [menu, item, what] of menuBoxes) {
        await game.key(menu, 'Alt');
        await game.key(item);
        const shot = path.join(out, `headless-laptop-${item}${menu}.png`);
        headless(kClock, [...game.script, `screenshot ${shot} screen`], dir);
        const canvas = await game.picture();
        const diff = differences(decodePng(fs.readFileSync(shot)), await headlessOrigin(game), canvas, true);
        check(diff === 0, `${at}: ${what} as the headless program shows it in the same area (${diff} pixels differ)`);
        const r = await game.page.evaluate(() => {
          const ids = Object.keys(Module.gemliftWindows).map(Number).sort((a, b) => a - b);
          const box = Module.gemliftWindows[ids[ids.length - 1]];
          const c = document.getElementById('screen');
          const [left, top] = Module.gemliftScreenOrigin;
          return { x: box.x - left, y: box.y - top, width: box.width, height: box.height, areaW: c.width, areaH: c.height };
        });
        const inside = r.x >= 0 && r.x + r.width <= r.areaW && r.y >= 0 && r.y + r.height <= r.areaH;
        check(inside, `${at}: ${what} lies wholly inside the canvas (${JSON.stringify(r)})`);
        await game.key('Escape');
      }
      // Alt+Enter: the page's full screen and back, as on the desktop; the game
      // hears the keys as the headless program does (Alt released after Enter
      // is no Alt alone: the menu bar is not selected).
      await game.key('Enter', 'Alt');
      const full = await game.page.evaluate(() => document.fullscreenElement !== null);
      await game.key('Enter', 'Alt');
      const back = await game.page.evaluate(() => document.fullscreenElement === null);
      await game.page.waitForFunction(() => innerHeight === 657, { timeout: 5000 }).catch(() => {});
      await game.settled().catch(() => {});
      const shotFull = path.join(out, 'headless-laptop-full.png');
      headless(kClock, [...game.script, `screenshot ${shotFull} screen`], dir);
      const diffFull = differences(decodePng(fs.readFileSync(shotFull)), await headlessOrigin(game), await game.picture(), true);
      check(full && back && diffFull === 0,
        `${at}: Alt+Enter fills the screen and leaves it (${full}, ${back}), the game as the headless one (${diffFull} pixels differ)`);
      // The game had the keys from the start; Tab with no box open goes on to
      // the page's own controls (before, the page took every key).
      const focused = await game.page.evaluate(() => document.activeElement.id);
      await game.page.keyboard.press('Tab');
      const next = await game.page.evaluate(() => document.activeElement.tagName + '#' + document.activeElement.id);
      check(focused === 'screen' && next.startsWith('BUTTON#'),
        `${at}: the game has the focus from the start (${focused}), and Tab reaches the page's buttons (${next})`);
    }
    await game.page.close();
  }
}

// A whole game by touch on a phone: the story box by taps on the menu and its
// button, the first level steered by a finger, the men lost by steering into the
// status bar, the name typed on the on-screen keyboard, the table's button and
// "Play again" tapped. Before, a finger never moved the thief, a tap teleported
// it, nothing showed it, and the name box gave no keyboard.
async function checkTouch(browser, server) {
  const game = await Game.open(browser, server, kClock, {
    width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true,
  });
  const jewels = game.jewels();
  // Help > Our Story, and its OK.
  // (The headless program hears the same as the command and Enter.)
  await game.tap(70, -10);
  await game.tap(90, 10);
  game.script.push('command 210');
  check(await game.boxOpen(), 'touch: tapping Help and Our Story opens the story');
  await game.tap(220, 182);
  game.script.push('move 220 182', 'key Enter');
  check(!(await game.boxOpen()), 'touch: tapping its OK closes it');

  // Steering: putting the finger down moves nothing; the thief follows the
  // finger's movement from where it was, not where the finger is.
  await game.slide(250, 100, 0, 0, 1);
  const start = await game.pointer();
  await game.slide(20, 20, 30, 10, 4);
  const moved = await game.pointer();
  check(Math.abs(moved[0] - start[0] - 30) <= 1 && Math.abs(moved[1] - start[1] - 10) <= 1,
    `touch: a finger put down far away steers by its movement (${start} to ${moved})`);
  for (const [jx, jy] of jewels) {
    const [x, y] = await game.pointer();
    await game.slide(250, 120, jx - x, jy - y, 6);
  }
  const state = JSON.parse(headless(kClock, [...game.script, 'state'], fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-ask-'))).trim().split('\n').pop());
  check(state.level === 1, `touch: the first level is cleared by steering (level ${state.level}, ${state.lives} men)`);
  // The thief is drawn into the picture, where the headless picture has none.
  const lines = [...game.script, `screenshot ${path.join(out, 'headless-touch.png')} screen`];
  headless(kClock, lines, path.join(out, 'headless-touch-dir'));
  const canvas = await game.picture();
  fs.writeFileSync(path.join(out, 'web-touch.png'), encodePng(canvas));
  const expected = decodePng(fs.readFileSync(path.join(out, 'headless-touch.png')));
  const origin = await headlessOrigin(game);
  const diff = differences(expected, origin, canvas);
  check(diff > 0 && diff < 32 * 32,
    `touch: the canvas is the headless picture with the thief drawn in (${diff} pixels differ)`);

  await game.page.screenshot({ path: path.join(out, 'phone.png') });

  // Lose every man: up into the field and down into the status bar, until the
  // name box opens.
  for (let i = 0; i < 12 && !(await game.boxOpen()); i++) {
    const [x, y] = await game.pointer();
    await game.slide(250, 120, 250 - x, 100 - y, 3);
    if (!(await game.boxOpen())) await game.slide(250, 120, 0, 145, 3);
  }
  const typing = await game.page.evaluate(() => document.activeElement && document.activeElement.tagName === 'INPUT');
  check(typing, 'touch: the name box puts the focus on a text field, so the on-screen keyboard comes up');
  for (const c of 'Tia') await game.input(3, () => game.page.keyboard.type(c));
  await game.tap(145, 211);   // the name box's OK
  await game.tap(194, 326);   // the table's OK
  const text = (await game.settings()) || '';
  check(/Tia/.test(text), `touch: the name typed on the on-screen keyboard is stored (file: ${JSON.stringify(text)})`);
  // "Play again?" Yes: a new game, not the end of the program.
  check(await game.boxOpen(), 'touch: the table closed, the game asks whether to play again');
  await game.tap(206, 134);
  const ended = await game.page.evaluate(() => document.getElementById('ended').classList.contains('shown'));
  check(!(await game.boxOpen()) && !ended, 'touch: tapping Yes plays again');
  await game.page.close();
}

// The shipped site has none of the test site's hooks: no name of them in its
// program (each is in the test site's, so the names are the ones built), none
// of the values the tests read, and its clock runs on with ?step (before, anyone
// could stop the guards with it and record a perfect game) and ?clock=N.
const testHooks = ['gemlift_advance_clock', 'gemlift_advance_clock_by', 'gemliftDeadlineUs', 'gemliftSleeps',
  'gemliftIdle', 'gemliftWindows', 'gemliftPointer', 'gemliftScreenOrigin', 'gemliftScale'];

async function checkShipped(browser) {
  if (!shippedDir) {
    console.log('skip the shipped site\'s checks: no SHIPPED_SITE_DIR given');
    return;
  }
  const program = (dir) => ['gemlift.js', 'gemlift.wasm']
    .map((name) => (fs.existsSync(path.join(dir, name)) ? fs.readFileSync(path.join(dir, name), 'latin1') : '')).join('\n');
  const shipped = program(shippedDir), tested = program(siteDir);
  const inShipped = testHooks.filter((name) => shipped.includes(name));
  const notInTested = testHooks.filter((name) => !tested.includes(name));
  check(shipped.length > 1000 && inShipped.length === 0 && notInTested.length === 0,
    `the shipped program names none of the test hooks (in it: ${inShipped.join(', ') || 'none'}; ` +
    `missing from the test site's: ${notInTested.join(', ') || 'none'})`);

  const site = await serve(shippedDir);
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto(`http://127.0.0.1:${site.address().port}/?clock=${kClock}&step`);
    await page.waitForFunction(() => window.Module && Module.gemliftFirstPictureMs !== undefined, { timeout: 20000 });
    const picture = () => page.evaluate(() => {
      const c = document.getElementById('screen');
      return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.filter((_, i) => i % 4 !== 3));
    });
    // The guards move with the clock: the picture changes with no input.
    const first = await picture();
    let moved = false;
    for (let i = 0; i < 40 && !moved; i++) {
      await new Promise((r) => setTimeout(r, 100));
      const now = await picture();
      moved = now.length !== first.length || now.some((v, j) => v !== first[j]);
    }
    const values = await page.evaluate((names) => names.filter((name) => name in Module), testHooks);
    // The calendar the game read, as its recording (in memory) says: the real one.
    const read = await page.evaluate(() => {
      const text = new TextDecoder('latin1').decode(Module.FS.readFile('/recording/gemlift.replay'));
      const m = /^clock (-?\d+)$/m.exec(text);
      return m ? Number(m[1]) : null;
    });
    const calendar = read !== null && Math.abs(read - Date.now() / 1000) < 3600;
    check(moved && calendar && values.length === 0 && errors.length === 0,
      `the shipped page's clock runs with ?step and its calendar is the real one with ?clock=${kClock}, and it tells ` +
      `no test anything (moved: ${moved}; calendar read: ${read}; values: ${values.join(', ') || 'none'}; ` +
      `errors: ${errors.join('; ') || 'none'})`);
  } finally {
    await page.close();
    await new Promise((done) => { site.close(done); site.closeAllConnections(); });
  }
}

// The page's downloaded recording: downloads it by its button once the game
// has ended; the file's path in out, or null.
async function downloadReplay(game, file) {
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
  if (names.length !== 1) return null;
  fs.copyFileSync(path.join(downloads, names[0]), path.join(out, file));
  fs.rmSync(downloads, { recursive: true, force: true });
  return path.join(out, file);
}

// A first level steered by a finger on a phone held upright, which is turned on
// its side and back during the level (a box opened and closed by taps while on
// its side), with swipes on the page around the canvas, which stays where it
// is: the game then ends by touch and its downloaded replay plays headless to
// the same end. The layer's area (where boxes open) follows each turn, so the
// recording holds the areas of both.
const upright = { width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const onItsSide = { width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true, isLandscape: true };

async function checkPhoneTurned(browser, server) {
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
async function checkTurnedMidDrag(browser, server) {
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

async function checkBoxesFit(browser, server) {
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
async function checkSmallPhone(browser, server) {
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
async function checkScreenReader(browser, server) {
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

// The site on hosts that send the wrong types: with nosniff the scripts never
// run, and the page's own words say why and how to serve the folder (before:
// a black page); without it the game runs but cannot be kept offline, and the
// page says so (before, only the console did).
async function checkHosting(browser) {
  for (const nosniff of [true, false]) {
    const server = await serve(siteDir, 0, {}, { types: { '.js': 'text/plain; charset=utf-8' }, nosniff });
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    if (nosniff) {
      // (The words show after a moment, unless a script hid them.)
      const text = await page.waitForFunction(() => document.getElementById('not-started').innerText.trim(),
        { timeout: 10000 }).then((h) => h.jsonValue(), () => '');
      check(/could not start/.test(text) && /text\/javascript/.test(text) && /application\/wasm/.test(text)
        && /python3 -m http\.server 8000/.test(text), `a host sending scripts as text/plain with nosniff: the page says why (${JSON.stringify(text)})`);
    } else {
      const said = await page.waitForFunction(() => /offline/.test(document.getElementById('message').textContent),
        { timeout: 20000 }).then(() => page.evaluate(() => document.getElementById('message').textContent), () => '');
      const started = await page.waitForFunction(() => window.Module && Module.gemliftReady === true, { timeout: 20000 })
        .then(() => true, () => false);
      check(started && /cannot keep the game for offline play/.test(said),
        `a host sending scripts as text/plain: the game runs (${started}) and the page says it cannot be kept offline (${JSON.stringify(said)})`);
    }
    await page.close();
    await new Promise((done) => { server.close(done); server.closeAllConnections(); });
  }
}

// The version the program says (gemlift --version), in the page's links line
// and in the manifest, so a player reporting a fault can name it.
async function checkVersion(browser, server) {
  const cmake = fs.readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
  const version = /project\(gemlift VERSION ([^ )]+)/.exec(cmake)[1];
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/?clock=${kClock}&step`);
  const shown = await page.evaluate(() => document.getElementById('version').textContent);
  // The scripts ran: the words for scripts that never ran stay hidden.
  await new Promise((r) => setTimeout(r, 2500));
  const quiet = await page.evaluate(() => document.getElementById('not-started').getClientRects().length === 0);
  check(quiet, 'a page whose scripts ran never shows the words for scripts that did not');
  const manifest = JSON.parse(fs.readFileSync(path.join(siteDir, 'manifest.webmanifest'), 'utf8'));
  check(shown === `Gemlift ${version}` && manifest.version === version,
    `the page and the manifest name the version ${version} (${JSON.stringify(shown)}, ${JSON.stringify(manifest.version)})`);
  await page.close();
}

const onlyChecks = process.env.GEMLIFT_WEB_CHECKS ? process.env.GEMLIFT_WEB_CHECKS.split(',') : null;
async function timed(name, f) {
  if (onlyChecks && !onlyChecks.includes(name)) return;
  const start = Date.now();
  await f();
  console.log(`     (${name}: ${((Date.now() - start) / 1000).toFixed(1)} s)`);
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
async function checkRecording(browser, server) {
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
async function checkWatching(browser, server) {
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
async function checkReplayAddresses(browser) {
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

// A Chromium of its own profile; throttled: with its slowing of background tabs
// left on, as a real browser has it.
async function launch(profile, throttled) {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-quic', '--disable-extensions', '--mute-audio'];
  // Two pages play at once in the two-tab check: neither may be slowed as a background tab.
  if (!throttled) {
    args.push('--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows');
  }
  // Chromium refuses to start as root with its sandbox on; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
}

// A hidden tab, with the background throttling left on: the game hears that it
// lost the focus, so its guards go on moving behind another tab but cost no man,
// and it hears the focus come back. Its pictures equal the headless program's
// told of the focus going and coming, with the same ticks between. (A page that
// told the game nothing when hidden would lose men there.)
async function checkHiddenTab(server) {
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

async function main() {
  const server = await serve(siteDir);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-chromium-'));
  const browser = await launch(profile, false);
  try {
    await timed('pictures', () => checkPictures(browser, server));
    await timed('shipped site', () => checkShipped(browser));
    await timed('screens', () => checkScreens(browser, server));
    await timed('touch', () => checkTouch(browser, server));
    await timed('phone turned', () => checkPhoneTurned(browser, server));
    await timed('turned mid-drag', () => checkTurnedMidDrag(browser, server));
    await timed('boxes fit', () => checkBoxesFit(browser, server));
    await timed('small phone', () => checkSmallPhone(browser, server));
    await timed('screen reader', () => checkScreenReader(browser, server));
    await timed('hosting', () => checkHosting(browser));
    await timed('version', () => checkVersion(browser, server));
    await timed('settings kept', () => checkSettingsKept(browser, server));
    await timed('recording', () => checkRecording(browser, server));
    await timed('watching', () => checkWatching(browser, server));
    await timed('replay addresses', () => checkReplayAddresses(browser));
    await timed('two tabs', () => checkTwoTabs(browser, server));
    await timed('markup', () => checkMarkup());
    await timed('failures told', () => checkFailures(browser));
    await timed('storage cleared', () => checkStorageCleared(browser, server));
    await timed('storage off', () => checkStorageOff(browser, server));
    await timed('offline', () => checkOffline(browser));
    await timed('build versions', () => checkBuildVersions());
    await timed('whole builds', () => checkWholeBuilds(browser));
    await timed('hidden tab', () => checkHiddenTab(server));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'PASS' : `${failures} check(s) failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
