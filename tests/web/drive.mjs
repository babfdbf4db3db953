// Driving the test site's page in Chromium, for the browser tests that need
// only to play a game through it: a Chromium of its own profile, and a game on
// the page under the stepped clock (?step), each input a moment after the one
// before as a hand gives them, the jewels asked of the headless program given
// the same clock and input.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  return null;
}

// A Chromium of its own profile, no page of it slowed as a background tab.
export function launch(puppeteer, chromium, profile) {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-quic', '--disable-extensions', '--mute-audio',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows'];
  // Chromium refuses to start as root with its sandbox on; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
}

// The replay driver's name of a key puppeteer presses.
function replayKey(name, modifier) {
  const names = { Escape: 'Esc', ArrowDown: 'Down', ArrowUp: 'Up', ArrowLeft: 'Left', ArrowRight: 'Right', ' ': 'Space' };
  const key = names[name] || (name.length === 1 ? name.toUpperCase() : name);
  return modifier ? `${modifier}+${key}` : key;
}

export class Game {
  // replay: the replay driver (gemlift-replay); clock: the calendar clock the
  // page's program started from.
  constructor(page, replay, clock) {
    this.page = page;
    this.replay = replay;
    this.clock = clock;
    this.script = [];  // the same input as replay lines, to ask the headless program
  }

  // The page at address (its query has ?step), settled.
  static async open(browser, address, replay, clock) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto(address);
    const game = new Game(page, replay, clock);
    game.errors = errors;
    await game.settled();
    return game;
  }

  // Where the jewels lie now: [[x, y], ...] of those still on the floor.
  jewels() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-ask-'));
    const result = spawnSync(this.replay, ['--clock', String(this.clock), '--dir', dir], {
      input: [...this.script, 'state'].join('\n') + '\n', encoding: 'utf8', timeout: 60000,
    });
    fs.rmSync(dir, { recursive: true, force: true });
    if (result.status !== 0) throw new Error(`replay failed (${result.status}): ${result.stderr}`);
    const lines = result.stdout.trim().split('\n');
    return JSON.parse(lines[lines.length - 1]).jewels.filter((j) => j[2]).map((j) => [j[0], j[1]]);
  }

  // Waits until the program sleeps with nothing to do, and still does a moment later.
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
      const ids = Object.keys(Module.gemliftWindows).map(Number).sort((a, b) => a - b);
      const main = Module.gemliftWindows[ids[0]];
      const area = Module.gemliftScreenOrigin;
      const ox = main.x - area[0], oy = main.y - area[1] + 20;
      return [box.left + (ox + cx + 0.5) * scale, box.top + (oy + cy + 0.5) * scale];
    }, x, y);
  }

  async pace(events) {
    await this.page.evaluate((us) => Module._gemlift_advance_clock_by(us), events * 1000);
    this.script.push(`wait ${events}`);
  }

  // An input the script does not mirror, paced for the events it sends;
  // settled after it unless the program ends.
  async input(events, act, ends = false) {
    await this.page.bringToFront();
    const n = await this.sleeps();
    await this.pace(events);
    await act();
    if (!ends) await this.settled(n);
  }

  async move(x, y) {
    const n = await this.sleeps();
    await this.pace(1);
    this.script.push(`move ${x} ${y}`);
    const [px, py] = await this.pageXY(x, y);
    await this.page.mouse.move(px, py);
    await this.settled(n);
  }

  async key(name, modifier) {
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
