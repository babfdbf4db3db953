// The browser build in a real Chromium: the page served from build-web/site on
// 127.0.0.1, driven with real mouse and key events, its canvas compared pixel
// for pixel with the headless backend's whole-screen pictures for the same clock
// and the same input, and its settings file kept across a reload and between
// two tabs finishing a game at once.
//
// Usage: node tests/web/web_test.mjs SITE_DIR REPLAY [OUT_DIR]
// Exit status 0 pass, 1 fail, 77 skipped (no site built, or no Chromium).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync, spawnSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';
import { decodePng, encodePng } from './png.mjs';

const [siteDir, replay, outArg] = process.argv.slice(2);
const out = outArg || fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-web-'));
fs.mkdirSync(out, { recursive: true });

function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}
if (!siteDir || !replay) {
  console.error('usage: web_test.mjs SITE_DIR REPLAY [OUT_DIR]');
  process.exit(2);
}
if (!fs.existsSync(path.join(siteDir, 'index.html'))) skip(`no site in ${siteDir}: run tools/build-web.sh`);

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

class Game {
  constructor(page) {
    this.page = page;
  }

  static async open(browser, server, query) {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    await page.setViewport({ width: 1280, height: 900 });
    const started = Date.now();
    await page.goto(`http://127.0.0.1:${server.address().port}/${query}`);
    const game = new Game(page);
    game.errors = errors;
    await game.settled();
    game.firstPictureMs = Date.now() - started;
    return game;
  }

  // Waits until the program sleeps again with nothing to do (the stepped clock
  // stands still, so it then waits for the next input or clock step).
  async settled(after = -1) {
    await this.page.waitForFunction(
      (n) => window.Module && Module.gemliftSleeps > n && Module.gemliftIdle === true,
      { timeout: 20000, polling: 5 }, after);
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
      const o = Module.gemliftMainClient;
      return [box.left + (o[0] + cx + 0.5) * scale, box.top + (o[1] + cy + 0.5) * scale];
    }, x, y);
  }

  async move(x, y) {
    const n = await this.sleeps();
    const [px, py] = await this.pageXY(x, y);
    await this.page.mouse.move(px, py);
    await this.settled(n);
  }

  async click(x, y) {
    const [px, py] = await this.pageXY(x, y);
    const n = await this.sleeps();
    await this.page.mouse.move(px, py);
    await this.page.mouse.down();
    await this.page.mouse.up();
    await this.settled(n);
  }

  async key(name, modifier) {
    const n = await this.sleeps();
    if (modifier) await this.page.keyboard.down(modifier);
    await this.page.keyboard.press(name);
    if (modifier) await this.page.keyboard.up(modifier);
    await this.settled(n);
  }

  async type(text) {
    for (const c of text) await this.key(c);
  }

  // One timer tick: the clock moves to the time the program waits for.
  async tick(count = 1) {
    for (let i = 0; i < count; i++) {
      const n = await this.sleeps();
      const moved = await this.page.evaluate(() => {
        if (!(Module.gemliftDeadlineUs >= 0)) return false;
        Module._gemlift_advance_clock(Module.gemliftDeadlineUs);
        return true;
      });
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
// part of the canvas it covers; returns the number of differing pixels.
function differences(headlessPicture, origin, canvas) {
  let count = 0;
  const dx = origin[0] - canvas.origin[0], dy = origin[1] - canvas.origin[1];
  for (let y = 0; y < headlessPicture.height; y++) {
    for (let x = 0; x < headlessPicture.width; x++) {
      const cx = x + dx, cy = y + dy;
      const i = (y * headlessPicture.width + x) * 3;
      if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) { count++; continue; }
      const j = (cy * canvas.width + cx) * 3;
      if (headlessPicture.rgb[i] !== canvas.rgb[j] || headlessPicture.rgb[i + 1] !== canvas.rgb[j + 1]
          || headlessPicture.rgb[i + 2] !== canvas.rgb[j + 2]) count++;
    }
  }
  return count;
}

export { Game, differences, headless, check, encodePng, decodePng };
