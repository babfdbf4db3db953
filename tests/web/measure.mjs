// The browser build's figures:
// - the site's size: every file uncompressed, gzip (level 9) and brotli
//   (quality 11), as a host that compresses would send it;
// - the time from navigation to the first picture, in headless Chromium from a
//   local server, each start with a fresh profile (a first visit);
// - the running game's CPU at level 0 with no input, as process CPU: every
//   process of the browser (browser, renderer, GPU and the rest), as /proc counts
//   them, against a bare page that only puts the same rectangles into a canvas of
//   the same size at the same moments (reusing an ImageData of each size), and a
//   page that does nothing, the three browsers measured side by side over the
//   same seconds.
// Usage: node tests/web/measure.mjs SITE_DIR [SECONDS] [STARTS]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { spawnSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';
import { findChromium, launchChromium } from './game.mjs';

const siteDir = process.argv[2] || 'build-web/site';
const seconds = Number(process.argv[3] || 10);
const starts = Number(process.argv[4] || 5);
const kB = (n) => (n / 1024).toFixed(0);

// ---------------------------------------------------------------------------
// Size
// ---------------------------------------------------------------------------

const total = { raw: 0, gzip: 0, brotli: 0 };
for (const name of fs.readdirSync(siteDir).sort()) {
  const bytes = fs.readFileSync(path.join(siteDir, name));
  const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
  const brotli = zlib.brotliCompressSync(bytes, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }).length;
  total.raw += bytes.length;
  total.gzip += gzip;
  total.brotli += brotli;
  console.log(`  ${name.padEnd(22)} ${String(bytes.length).padStart(8)} B, gzip ${String(gzip).padStart(7)} B, brotli ${String(brotli).padStart(7)} B`);
}
console.log(`site: ${kB(total.raw)} kB uncompressed, ${kB(total.gzip)} kB gzip, ${kB(total.brotli)} kB brotli`);

// ---------------------------------------------------------------------------
// The browser
// ---------------------------------------------------------------------------

const chromium = findChromium();

// A Chromium of a fresh profile, background tabs slowed as a real browser has it.
async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-measure-'));
  const browser = await launchChromium(puppeteer, chromium, profile, true);
  return { browser, close: async () => { await browser.close(); fs.rmSync(profile, { recursive: true, force: true }); } };
}

// The CPU time (user and system, in seconds) of a process and all its
// descendants, by process id, as /proc counts it.
const ticksPerSecond = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim()) || 100;
function treeCpu(root) {
  const stats = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let text;
    try {
      text = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // ended meanwhile
    }
    // The name is in parentheses and may hold spaces: the fields follow its end.
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    stats.set(Number(entry), { parent: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / ticksPerSecond });
  }
  const tree = new Map();
  const add = (pid) => {
    tree.set(pid, stats.get(pid).cpu);
    for (const [child, s] of stats) if (s.parent === pid && !tree.has(child)) add(child);
  };
  if (stats.has(root)) add(root);
  return tree;
}

// The CPU a browser's processes used between two readings: a process born in
// between counts from zero; one that ended in between is lost (none does while
// a page just runs).
function cpuBetween(before, after) {
  let sum = 0;
  for (const [pid, cpu] of after) sum += cpu - (before.get(pid) || 0);
  return sum;
}

const server = await serve(siteDir);
const url = `http://127.0.0.1:${server.address().port}/`;

// ---------------------------------------------------------------------------
// First picture
// ---------------------------------------------------------------------------

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// Each start: a first visit, then a reload, which the service worker answers
// from its cache.
const firsts = [], returns = [];
const firstPicture = async (page) => {
  await page.waitForFunction(() => window.Module && Module.gemliftFirstPictureMs !== undefined, { timeout: 20000 });
  return page.evaluate(() => Module.gemliftFirstPictureMs);
};
for (let i = 0; i < starts; i++) {
  const { browser, close } = await launch();
  const page = await browser.newPage();
  await page.goto(url);
  firsts.push(await firstPicture(page));
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  returns.push(await firstPicture(page));
  await close();
}
const list = (values) => values.map((v) => v.toFixed(0)).join(', ');
console.log(`first picture after navigation: median ${median(firsts).toFixed(0)} ms of ${starts} first visits` +
  ` (${list(firsts)}); ${median(returns).toFixed(0)} ms on a reload from the kept site (${list(returns)})`);

// ---------------------------------------------------------------------------
// CPU, side by side with a bare page
// ---------------------------------------------------------------------------

// The game, with every rectangle it puts recorded: its moment and place.
const game = await launch();
const gamePage = await game.browser.newPage();
await gamePage.setViewport({ width: 1280, height: 900 });
await gamePage.evaluateOnNewDocument(() => {
  // The puts of one task (one timer tick's repaint) share their moment.
  window.gemliftPuts = [];
  let taskStart = null;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (data, x, y, ...rest) {
    if (taskStart === null) {
      taskStart = performance.now();
      queueMicrotask(() => { taskStart = null; });
    }
    window.gemliftPuts.push([taskStart, x, y, data.width, data.height]);
    return put.call(this, data, x, y, ...rest);
  };
});
await gamePage.goto(url);
await gamePage.waitForFunction(() => window.Module && Module.gemliftFirstPictureMs !== undefined, { timeout: 20000 });
await new Promise((r) => setTimeout(r, 1000));
const recordFrom = await gamePage.evaluate(() => performance.now());
await new Promise((r) => setTimeout(r, 5000));
const recorded = await gamePage.evaluate((from) => {
  const canvas = document.getElementById('screen');
  const box = canvas.getBoundingClientRect();
  return { puts: window.gemliftPuts.filter((p) => p[0] >= from), width: canvas.width, height: canvas.height,
    cssWidth: box.width, cssHeight: box.height, until: performance.now() };
}, recordFrom);
const cycleMs = recorded.until - recordFrom;
const puts = recorded.puts.map(([t, x, y, w, h]) => [t - recordFrom, x, y, w, h]);

// The bare page: a canvas of the same size, grown alike, into which it puts
// rectangles of new pixels at the recorded moments, those of one moment in one
// task as the game does, over and over. It keeps one ImageData of each size and
// writes the new pixels into it, the least a page does to put them.
const bareDir = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-bare-'));
fs.writeFileSync(path.join(bareDir, 'index.html'), '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
  '<title>bare</title><link rel="stylesheet" href="bare.css"></head><body><canvas id="screen"></canvas>' +
  '<script src="bare.js"></script></body></html>');
fs.writeFileSync(path.join(bareDir, 'bare.css'), `html, body { margin: 0; height: 100%; background: #000; }
body { display: flex; align-items: center; justify-content: center; }
#screen { width: ${recorded.cssWidth}px; height: ${recorded.cssHeight}px; image-rendering: pixelated; }`);
fs.writeFileSync(path.join(bareDir, 'bare.js'), `'use strict';
const puts = ${JSON.stringify(puts)}, cycle = ${cycleMs};
const canvas = document.getElementById('screen');
canvas.width = ${recorded.width}; canvas.height = ${recorded.height};
const context = canvas.getContext('2d', { alpha: false });
const images = new Map();
function image(w, h) {
  const key = w + 'x' + h;
  let data = images.get(key);
  if (!data) images.set(key, (data = new ImageData(w, h)));
  return data;
}
let shade = 0, i = 0, start = performance.now();
function next() {
  if (i === puts.length) { i = 0; start += cycle; }
  const t = puts[i][0];
  setTimeout(() => {
    shade = (shade + 37) & 255;
    for (; i < puts.length && puts[i][0] === t; i++) {
      const [, x, y, w, h] = puts[i];
      const data = image(w, h);
      data.data.fill(shade);
      context.putImageData(data, x, y);
    }
    next();
  }, Math.max(0, start + t - performance.now()));
}
if (puts.length) next();
`);
// And what a browser costs with a page that does nothing: the floor under both.
fs.writeFileSync(path.join(bareDir, 'empty.html'), '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">' +
  '<title>empty</title></head><body></body></html>');
const bareServer = await serve(bareDir);
async function open(file) {
  const b = await launch();
  const page = await b.browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(`http://127.0.0.1:${bareServer.address().port}/${file}`);
  return b;
}
const bare = await open('index.html');
const empty = await open('empty.html');
await new Promise((r) => setTimeout(r, 1000));

const pids = [game, bare, empty].map((b) => b.browser.process().pid);
const before = pids.map(treeCpu);
const t0 = Date.now();
await new Promise((r) => setTimeout(r, seconds * 1000));
const after = pids.map(treeCpu);
const wall = (Date.now() - t0) / 1000;
const [gameCpu, bareCpu, emptyCpu] = pids.map((_, i) => cpuBetween(before[i], after[i]) / wall);
const tasks = new Set(puts.map((p) => p[0])).size;
console.log(`the game at level 0 with no input puts ${(puts.length * 1000 / cycleMs).toFixed(1)} rectangles a second` +
  ` in ${(tasks * 1000 / cycleMs).toFixed(1)} tasks (${puts.length} in ${tasks} over ${(cycleMs / 1000).toFixed(1)} s)`);
console.log(`CPU of all the browser's processes over ${wall.toFixed(1)} s, side by side:` +
  ` the game ${(100 * gameCpu).toFixed(1)} % of a core (${after[0].size} processes),` +
  ` the bare page ${(100 * bareCpu).toFixed(1)} % (${after[1].size} processes), ratio ${(gameCpu / bareCpu).toFixed(2)};` +
  ` an empty page ${(100 * emptyCpu).toFixed(1)} %`);

await game.close();
await bare.close();
await empty.close();
server.close();
bareServer.close();
fs.rmSync(bareDir, { recursive: true, force: true });
