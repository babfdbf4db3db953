// The browser tests of the site: the shipped site without the test hooks,
// its hosting, version and markup, the failures it tells in words, its
// service worker offline, and whole builds while a new one is uploaded.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { serve, contentSecurityPolicy } from './serve.mjs';
import { decodePng } from './png.mjs';
import { Game, check, differences, headlessOrigin, kClock, out, shippedDir, siteDir } from './harness.mjs';

// The page's markup, as html-validate's recommended rules see it, with no
// style element either (a strict policy refuses it).
export async function checkMarkup() {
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
export async function servedCopy(change, routes = {}) {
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

export async function checkFailures(browser) {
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

// After one visit the site is kept and can be installed: with no network and
// no server at all, a reload starts the game. A new build then replaces the
// kept one.
export async function checkOffline(browser) {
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
export async function checkBuildVersions() {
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
export async function checkWholeBuilds(browser) {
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

// The shipped site has none of the test site's hooks: no name of them in its
// program (each is in the test site's, so the names are the ones built), none
// of the values the tests read, and its clock runs on with ?step (before, anyone
// could stop the guards with it and record a perfect game) and ?clock=N.
const testHooks = ['gemlift_advance_clock', 'gemlift_advance_clock_by', 'gemliftDeadlineUs', 'gemliftSleeps',
  'gemliftIdle', 'gemliftWindows', 'gemliftPointer', 'gemliftScreenOrigin', 'gemliftScale'];

export async function checkShipped(browser) {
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

// The site on hosts that send the wrong types: with nosniff the scripts never
// run, and the page's own words say why and how to serve the folder (before:
// a black page); without it the game runs but cannot be kept offline, and the
// page says so (before, only the console did).
export async function checkHosting(browser) {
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
export async function checkVersion(browser, server) {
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
