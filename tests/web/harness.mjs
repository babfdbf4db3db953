// The browser tests' harness: the site and the replay driver named on the
// command line, Chromium launched with puppeteer, check and its count of
// failures, the headless program run on the same clock and input, the page
// driven as a player would (Game), and the picture comparisons.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Game as PageGame, check, failures, findChromium, launchChromium, runReplay, skip } from './game.mjs';

export { check, failures, skip };

export const [siteDir, replay, outArg, shippedDir] = process.argv.slice(2);

export const out = outArg || fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-web-'));
fs.mkdirSync(out, { recursive: true });

if (!siteDir || !replay) {
  console.error('usage: web_test.mjs SITE_DIR REPLAY [OUT_DIR] [SHIPPED_SITE_DIR]');
  process.exit(2);
}
if (!fs.existsSync(path.join(siteDir, 'index.html'))) skip(`no site in ${siteDir}: run tools/build-web.sh --test-hooks`);

export const chromium = findChromium();
if (!chromium) skip('no Chromium on PATH (set CHROMIUM)');
let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  skip('puppeteer-core is not installed: run npm ci in tests/web');
}

// ---------------------------------------------------------------------------
// The headless program: the same clock and input as a replay script
// ---------------------------------------------------------------------------

// Runs the replay driver on a script; returns the whole-screen pictures it took,
// by name, with the screen's origin (the layer-screen point of their top-left).
export function headless(clock, lines, dir) {
  return runReplay(replay, clock, lines, dir);
}

// ---------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------

// A game on the page of the site served by server (game.mjs), the replay
// driver of the command line asked where its jewels lie.
export class Game extends PageGame {
  constructor(page, clock) {
    super(page, clock, replay);
  }

  static async open(browser, server, clock, viewport = { width: 1280, height: 900 }) {
    return super.open(browser, `http://127.0.0.1:${server.address().port}/?clock=${clock}&step`, clock,
      { viewport, consoleErrors: true });
  }
}

// Compares a headless whole-screen picture (its top-left at origin) with the
// part of the canvas it covers; returns the number of differing pixels. What
// lies past the canvas differs, unless onCanvas: then only what the canvas
// shows is compared (a box taller than the canvas).
export function differences(headlessPicture, origin, canvas, onCanvas = false) {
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

export const kClock = 1234;

// The layer-screen point of the top-left of the headless whole-screen picture:
// the top-left corner of every shown window taken together.
export async function headlessOrigin(game) {
  const windows = await game.page.evaluate(() => Object.values(Module.gemliftWindows || {}));
  const shown = windows.filter((w) => w.shown);
  return [Math.min(...shown.map((w) => w.x)), Math.min(...shown.map((w) => w.y))];
}

const onlyChecks = process.env.GEMLIFT_WEB_CHECKS ? process.env.GEMLIFT_WEB_CHECKS.split(',') : null;
export async function timed(name, f) {
  if (onlyChecks && !onlyChecks.includes(name)) return;
  const start = Date.now();
  await f();
  console.log(`     (${name}: ${((Date.now() - start) / 1000).toFixed(1)} s)`);
}

// A Chromium of its own profile; throttled: with its slowing of background tabs
// left on, as a real browser has it.
export function launch(profile, throttled) {
  return launchChromium(puppeteer, chromium, profile, throttled);
}
