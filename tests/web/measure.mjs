// The browser build's figures: the site's size (uncompressed and gzip), the
// time from navigation to the first picture in headless Chromium from a local
// server, and the page's CPU while the game runs at level 0 with no input.
// Usage: node tests/web/measure.mjs SITE_DIR [SECONDS] [STARTS]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { spawnSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';

const siteDir = process.argv[2] || 'build-web/site';
const seconds = Number(process.argv[3] || 10);
const starts = Number(process.argv[4] || 5);

let raw = 0, gzip = 0;
for (const name of fs.readdirSync(siteDir)) {
  const bytes = fs.readFileSync(path.join(siteDir, name));
  raw += bytes.length;
  gzip += zlib.gzipSync(bytes, { level: 9 }).length;
}
console.log(`site: ${(raw / 1024).toFixed(0)} kB uncompressed, ${(gzip / 1024).toFixed(0)} kB gzip`);

const chromium = process.env.CHROMIUM || spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).stdout.trim();
const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--disable-quic', '--disable-extensions', '--mute-audio'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const server = await serve(siteDir);
const url = `http://127.0.0.1:${server.address().port}/`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const firsts = [];
for (let i = 0; i < starts; i++) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-measure-'));
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile });
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.gemliftFirstPictureMs !== undefined, { timeout: 20000 });
  firsts.push(await page.evaluate(() => Module.gemliftFirstPictureMs));
  if (i === starts - 1) {
    // The running game's CPU: the page's task time over the wall time.
    await new Promise((r) => setTimeout(r, 1000));
    const before = await page.metrics();
    const t0 = Date.now();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const after = await page.metrics();
    const wall = (Date.now() - t0) / 1000;
    const task = after.TaskDuration - before.TaskDuration;
    const script = after.ScriptDuration - before.ScriptDuration;
    console.log(`page CPU at level 0, no input, over ${wall.toFixed(1)} s: ${(100 * task / wall).toFixed(2)} % of a core` +
      ` (script ${(100 * script / wall).toFixed(2)} %)`);
  }
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(`first picture after navigation: median ${median(firsts).toFixed(0)} ms of ${starts} starts` +
  ` (${firsts.map((v) => v.toFixed(0)).join(', ')})`);
server.close();
