// Driving the site's page in Chromium as a player would, for every browser
// test: Chromium found and launched with a profile of its own, check and its
// count of failures, the headless program (the replay driver) run on the same
// clock and input, and a game on the page under the stepped clock (?step),
// each input a moment after the one before as a hand gives them (Game).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';

export function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}

export let failures = 0;
export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
  return ok;
}

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}

// A Chromium of its own profile; throttled: with its slowing of background tabs
// left on, as a real browser has it.
export function launchChromium(puppeteer, chromium, profile, throttled = false) {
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

// Runs the replay driver on a script with the calendar clock given, its
// pictures in dir; what it printed.
export function runReplay(replay, clock, lines, dir) {
  fs.mkdirSync(dir, { recursive: true });
  const result = spawnSync(replay, ['--clock', String(clock), '--dir', dir], {
    input: lines.join('\n') + '\n', encoding: 'utf8', timeout: 60000,
  });
  if (result.status !== 0) throw new Error(`replay failed (${result.status}): ${result.stderr}`);
  return result.stdout;
}

const kTickUs = 54925;  // the timers' tick, in microseconds

// The replay driver's name of a key puppeteer presses.
function replayKey(name, modifier) {
  const names = { Escape: 'Esc', ArrowDown: 'Down', ArrowUp: 'Up', ArrowLeft: 'Left', ArrowRight: 'Right', ' ': 'Space' };
  const key = names[name] || (name.length === 1 ? name.toUpperCase() : name);
  return modifier ? `${modifier}+${key}` : key;
}

export class Game {
  // page: the page the program runs in; clock: the calendar clock it started
  // from; replay: the replay driver (gemlift-replay), asked where the jewels lie.
  constructor(page, clock, replay) {
    this.page = page;
    this.clock = clock;
    this.replay = replay;
    this.script = [];  // the same input as replay lines, to ask the headless program
  }

  // Where the jewels lie now, asked of the headless program given the same
  // clock and input: [[x, y], ...] of the jewels still on the floor.
  jewels() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-ask-'));
    try {
      const lines = runReplay(this.replay, this.clock, [...this.script, 'state'], dir).trim().split('\n');
      const state = JSON.parse(lines[lines.length - 1]);
      return state.jewels.filter((j) => j[2]).map((j) => [j[0], j[1]]);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  // The page at address (its query has ?step), settled. What it met is kept:
  // its script errors (and, with consoleErrors, the console's) in errors,
  // whatever the site's policy refused in window.gemliftRefused, the policy
  // itself, and the time to the settled first picture.
  static async open(browser, address, clock, { replay, viewport = { width: 1280, height: 900 }, consoleErrors = false } = {}) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    if (consoleErrors) page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    // Whatever the site's policy refuses the page, in every document it loads.
    await page.evaluateOnNewDocument(() => {
      window.gemliftRefused = [];
      document.addEventListener('securitypolicyviolation',
        (e) => window.gemliftRefused.push(`${e.violatedDirective} ${e.blockedURI}`));
    });
    await page.setViewport(viewport);
    const started = Date.now();
    const response = await page.goto(address);
    const game = new this(page, clock, replay);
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

  // The recording the program keeps in memory, as text.
  async recording() {
    return this.page.evaluate(() => {
      try {
        return new TextDecoder('latin1').decode(Module.FS.readFile('/recording/gemlift.replay'));
      } catch (e) {
        return null;
      }
    });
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


// Loses a game that scored one jewel: collects it, then moves out of the field
// until no man is left and once more, which asks for the name.
export async function playToTheNameBox(game) {
  const [jewel] = game.jewels();
  await game.move(jewel[0], jewel[1]);
  for (let i = 0; i < 10; i++) {
    await game.move(250, 100 + i);
    await game.move(250, 245);
  }
}

export async function finishNameAndTable(game, name) {
  await game.type(name);
  await game.key('Enter');   // the name box
  await game.key('Enter');   // the high-score table
}

// "Play again?" answered No: the program ends, and the page says so.
export async function answerNo(game) {
  await game.input(3, () => game.page.keyboard.press('n'), true);
  await game.page.waitForFunction(() => document.getElementById('ended').classList.contains('shown'),
    { timeout: 10000 });
}
