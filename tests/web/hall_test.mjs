// The page and a real hall of fame: a gemlift-hall on a free port, its store a
// temporary SQLite file, serving the test site. In Chromium a game whose name
// holds markup and quotes is sent from the notice at its end, its rank told,
// and the hall's page lists it with the name as text; today's game is played
// offline, where the page shows nothing of a hall, then sent through the
// hall's page's file picker, and is listed in today's table and in no other
// day's; a damaged recording sent there is refused with its line; a run that
// played two games is told so and not sent (and the hall refuses it); a site
// on a static host shows nothing of a hall.
//
// The shipped site, given, plays today's game too: ?today is its own option.
//
// Usage: node tests/web/hall_test.mjs SITE_DIR REPLAY HALL [OUT_DIR] [SHIPPED_SITE_DIR]
// Exit status 0 pass, 1 fail, 77 skipped (no site built, or no Chromium).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { spawn } from 'node:child_process';
import { serve } from './serve.mjs';
import { Game, answerNo, check, failures, findChromium, finishNameAndTable, launchChromium, playToTheNameBox, skip } from './game.mjs';

const [siteDir, replay, hallProgram, outArg, shippedDir] = process.argv.slice(2).map((a) => a && path.resolve(a));
if (!siteDir || !replay || !hallProgram) {
  console.error('usage: hall_test.mjs SITE_DIR REPLAY HALL [OUT_DIR] [SHIPPED_SITE_DIR]');
  process.exit(2);
}
if (!fs.existsSync(path.join(siteDir, 'index.html'))) skip(`no site in ${siteDir}: run tools/build-web.sh --test-hooks`);
const chromium = findChromium();
if (!chromium) skip('no Chromium on PATH (set CHROMIUM)');
let puppeteer, HtmlValidate;
try {
  puppeteer = (await import('puppeteer-core')).default;
  ({ HtmlValidate } = await import('html-validate'));
} catch {
  skip('puppeteer-core or html-validate is not installed: run npm ci in tests/web');
}
const out = outArg || fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-hall-web-'));
fs.mkdirSync(out, { recursive: true });

const kClock = 1234;
const kName = '<b>Jo "x"</b>';
const kDay = 86400;
const dayText = (day) => new Date(day * kDay * 1000).toISOString().slice(0, 10);

// A hall on port (0: a free one), its store in folder; its address once it listens.
async function startHall(folder, port = 0) {
  const child = spawn(hallProgram, ['--listen', `127.0.0.1:${port}`, '--db', `sqlite:${path.join(folder, 'hall.db')}`,
    '--site', siteDir, '--verifier', replay, '--workers', '2'], { stdio: ['ignore', 'pipe', 'pipe'] });
  const log = fs.createWriteStream(path.join(out, 'hall.log'), { flags: 'a' });
  child.stderr.pipe(log);
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the hall did not say where it listens within 10 s')), 10000);
    child.on('exit', (status) => reject(new Error(`the hall stopped (${status}): see ${out}/hall.log`)));
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
  });
  return { child, address, stop: () => new Promise((done) => { child.on('exit', done); child.kill('SIGTERM'); }) };
}

async function getJson(address) {
  const answer = await fetch(address);
  return answer.json();
}

// What the notice at the end says of the hall: the send button shown, its line.
async function hallNotice(page) {
  return page.evaluate(() => {
    const said = document.getElementById('hall-said');
    return {
      offered: !document.getElementById('hall-send').hidden,
      text: said.textContent,
      markup: said.querySelector('b') !== null,
      link: said.querySelector('a') ? said.querySelector('a').getAttribute('href') : null,
    };
  });
}

// The hall's page: its tables as text (caption, then name per row), the
// policy's refusals, and its HTML as html-validate finds it.
async function hallPage(browser, address) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.refused = [];
    document.addEventListener('securitypolicyviolation', (e) => window.refused.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  const answer = await page.goto(`${address}/hall`);
  const tables = await page.evaluate(() => Array.from(document.querySelectorAll('table')).map((t) => ({
    caption: t.caption.textContent,
    section: t.closest('section').querySelector('h2').id,
    names: Array.from(t.querySelectorAll('td.name')).map((td) => td.textContent),
    markup: t.querySelector('td.name b') !== null,
  })));
  return { page, tables, policy: answer.headers()['content-security-policy'], html: await answer.text() };
}

async function validHtml(html) {
  const validator = new HtmlValidate({ root: true, extends: ['html-validate:recommended'] });
  const report = await validator.validateString(html);
  return report.results.flatMap((r) => r.messages).filter((m) => m.severity === 2)
    .map((m) => `${m.line}:${m.column} ${m.message}`);
}

// A game played to its name box and ended with No, its name given.
async function playAGame(browser, address, clock, name) {
  const game = await Game.open(browser, address, clock, { replay });
  await playToTheNameBox(game);
  await finishNameAndTable(game, name);
  await answerNo(game);
  return game;
}

// Sends a recording through the hall's page's file picker; what its status line then says.
async function sendByPicker(page, file) {
  const picker = await page.$('#recording');
  await picker.uploadFile(file);
  await page.waitForFunction(() => !document.getElementById('send-recording').disabled, { timeout: 5000 });
  await page.focus('#send-recording');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /rank|refused|cannot|larger|busy|answered/.test(document.getElementById('sent').textContent),
    { timeout: 60000 });
  return page.evaluate(() => ({
    text: document.getElementById('sent').textContent,
    markup: document.getElementById('sent').querySelector('b') !== null,
    focused: document.activeElement && document.activeElement.tagName !== 'BODY' ? document.activeElement.textContent : null,
  }));
}

// Answers of a hall that did not take the game, but may later.
const notSentAnswers = [
  { what: 'too many sends', status: 429, headers: { 'Retry-After': '7' }, body: '{"error": "too many requests"}',
    says: /^The hall takes no more games from this address for now: try again in 7 seconds\.$/ },
  { what: 'a busy hall', status: 503, headers: { 'Retry-After': '5' }, body: '{"error": "the hall\'s store does not answer"}',
    says: /^The hall is busy \(the hall's store does not answer\): try again in 5 seconds\.$/ },
  { what: 'no network', says: /^The hall of fame cannot be reached .*the game was not sent/ },
];

// A game sent from the page's notice: its rank told, the hall's page listing it
// with the name as text.
async function checkSent(browser, hall) {
  const game = await playAGame(browser, `${hall.address}/?clock=${kClock}&step`, kClock, kName);
  await game.page.waitForFunction(() => !document.getElementById('hall-send').hidden, { timeout: 10000 });
  // Answers that let the player try again, told in words, the button kept.
  await game.page.setRequestInterception(true);
  for (const c of notSentAnswers) {
    const answer = (request) => {
      if (request.method() !== 'POST') request.continue();
      else if (c.status) request.respond({ status: c.status, headers: c.headers, contentType: 'application/json', body: c.body });
      else request.abort('internetdisconnected');
    };
    game.page.on('request', answer);
    await game.page.click('#hall-send');
    await game.page.waitForFunction(() => !document.getElementById('hall-send').disabled, { timeout: 10000 });
    game.page.off('request', answer);
    const told = await hallNotice(game.page);
    const focused = await game.page.evaluate(() => document.activeElement.id);
    check(c.says.test(told.text) && told.offered && focused === 'hall-send',
      `${c.what}: the page says so and offers the send again (${JSON.stringify(told)}; focus on ${focused})`);
  }
  await game.page.setRequestInterception(false);
  await game.page.click('#hall-send');
  await game.page.waitForFunction(() => /rank|refused|cannot|busy|answered/.test(document.getElementById('hall-said').textContent),
    { timeout: 60000 });
  const notice = await hallNotice(game.page);
  check(/^The hall verified this game and holds it as "<b>Jo "x"<\/b>" \([\d,]+ points\): rank 1 of all time at Intermediate\.\s*See the hall of fame$/.test(notice.text)
    && !notice.markup && notice.link === '/hall' && !notice.offered,
  `the page sends the ended game and tells its rank, the name as text (${JSON.stringify(notice)})`);
  const games = await getJson(`${hall.address}/api/games`);
  check(games.length === 1 && games[0].name === kName && games[0].clock === kClock,
    `the hall holds the game (${JSON.stringify(games.map((g) => [g.name, g.clock]))})`);
  fs.writeFileSync(path.join(out, 'sent.replay'), await game.recording(), 'latin1');
  check(game.errors.length === 0, `the page met no error (${game.errors.join('; ') || 'none'})`);
  await game.page.close();

  const { page, tables, policy, html } = await hallPage(browser, hall.address);
  const allTime = tables.find((t) => t.caption === 'Intermediate, all time');
  check(allTime && allTime.names.length === 1 && allTime.names[0] === kName && !tables.some((t) => t.markup),
    `the hall's page lists the game, its name as text (${JSON.stringify(tables)})`);
  const errors = await validHtml(html);
  check(errors.length === 0 && /script-src 'self'/.test(policy) && !/unsafe-inline/.test(policy),
    `the hall's page is valid HTML under a strict policy (${errors.join('; ') || 'no errors'}; ${policy})`);

  // The same recording through the file picker: already held.
  const again = await sendByPicker(page, path.join(out, 'sent.replay'));
  check(/^The hall already holds this game as "<b>Jo "x"<\/b>" .*rank 1 of all time/.test(again.text) && !again.markup
    && again.focused === 'See it in the tables',
  `the hall's page sends a chosen recording and tells the answer (${JSON.stringify(again)})`);

  // An edited recording: refused, with its line.
  const lines = fs.readFileSync(path.join(out, 'sent.replay'), 'latin1').split('\n');
  const i = lines.findIndex((l) => l.startsWith('move '));
  lines[i] = lines[i].replace(/^move \d+/, 'move 7');
  fs.writeFileSync(path.join(out, 'edited.replay'), lines.join('\n'), 'latin1');
  const edited = await sendByPicker(page, path.join(out, 'edited.replay'));
  check(/^The hall refused "edited\.replay": .+ \(line \d+\)\.$/.test(edited.text) && edited.focused === 'Send',
    `the hall's page tells a refused recording with its line (${JSON.stringify(edited)})`);
  const refused = await page.evaluate(() => window.refused);
  check(refused.length === 0, `the hall's page runs under its policy (refused: ${refused.join('; ') || 'nothing'})`);
  await page.close();
}

// Today's game, offline (the hall stopped, the page kept by its service
// worker): the day's clock with no server asked, no hall shown; sent later
// through the hall's page, it counts in today's table only.
async function checkToday(browser, folder, hall) {
  // The first visit keeps the site for offline play.
  const first = await browser.newPage();
  await first.goto(`${hall.address}/`);
  const kept = await first.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then(() => true), new Promise((done) => setTimeout(() => done(false), 15000))]));
  const offers = await first.evaluate(() => document.getElementById('today').textContent);
  await first.close();
  if (!check(kept && offers === 'Play today\'s game', `the page offers today's game and is kept offline (kept: ${kept}; ${offers})`))
    return;

  const day = Math.floor(Date.now() / 1000 / kDay);
  const clock = day * kDay + kDay / 2;
  const port = new URL(hall.address).port;
  await hall.stop();
  const game = new Game(await browser.newPage(), clock, replay);
  game.errors = [];
  game.page.on('pageerror', (e) => game.errors.push(String(e)));
  await game.page.setOfflineMode(true);
  await game.page.setViewport({ width: 1280, height: 900 });
  await game.page.goto(`${hall.address}/?today&step`);
  await game.settled();
  const shown = await game.page.evaluate(() => ({
    clock: Module.gemliftDayClock, day: document.getElementById('today-day').textContent,
    back: document.getElementById('today').textContent,
  }));
  check(shown.clock === clock && shown.day === `Today's game, ${dayText(day)}.` && shown.back === 'Play the usual game',
    `offline, ?today plays the day's game (${JSON.stringify(shown)}; the day's clock is ${clock})`);
  await playToTheNameBox(game);
  await finishNameAndTable(game, 'Today');
  await answerNo(game);
  await new Promise((r) => setTimeout(r, 500));  // time for the page to have asked for a hall
  const notice = await hallNotice(game.page);
  const recording = await game.recording();
  const firstClock = /^clock (-?\d+)$/m.exec(recording);
  check(!notice.offered && notice.text === '' && firstClock && Number(firstClock[1]) === clock,
    `offline the page shows nothing of the hall, and the recording starts at the day's clock ` +
    `(${JSON.stringify(notice)}; clock ${firstClock && firstClock[1]})`);
  fs.writeFileSync(path.join(out, 'today.replay'), recording, 'latin1');
  await game.page.setOfflineMode(false);
  await game.page.close();
  hall = await startHall(folder, port);

  const { page: hallView } = await hallPage(browser, hall.address);
  const sent = await sendByPicker(hallView, path.join(out, 'today.replay'));
  check(/^The hall verified this game and holds it as "Today" .*: rank 2 of all time at Intermediate, rank 1 in today's table at Intermediate\.\s*See it in the tables$/
    .test(sent.text), `today's game sent through the hall's page ranks in today's table (${sent.text})`);
  await hallView.close();
  const { page: view, tables } = await hallPage(browser, hall.address);
  await view.close();
  const todays = tables.filter((t) => t.section === 'today').flatMap((t) => t.names);
  const allTime = tables.filter((t) => t.section === 'all-time').flatMap((t) => t.names);
  const listed = async (d) => (await getJson(`${hall.address}/api/games?day=${dayText(d)}`)).map((g) => g.name);
  const [onDay, dayBefore, dayAfter, firstDay] = [await listed(day), await listed(day - 1), await listed(day + 1), await listed(0)];
  check(todays.join() === 'Today' && allTime.length === 2 && allTime.includes('Today') && allTime.includes(kName)
    && onDay.join() === 'Today' && dayBefore.length === 0 && dayAfter.length === 0 && firstDay.length === 0,
  `today's game is listed in today's table and no other day's, the other game in all time only (today: ${todays}; ` +
  `all time: ${allTime}; ${dayText(day)}: ${onDay}; the day before: ${dayBefore}; after: ${dayAfter}; ` +
  `1970-01-01: ${firstDay})`);
  check(game.errors.length === 0, `today's page met no error (${game.errors.join('; ') || 'none'})`);
  return hall;
}

// A run whose "Play again?" was answered Yes holds two games: told, not sent.
async function checkTwoGames(browser, hall) {
  const game = await Game.open(browser, `${hall.address}/?clock=${kClock + 1}&step`, kClock + 1, { replay });
  await playToTheNameBox(game);
  await finishNameAndTable(game, 'Two');
  await game.input(3, () => game.page.keyboard.press('y'));  // "Play again?" Yes
  await game.key('g', 'Alt');
  await game.input(2, () => game.page.keyboard.press('e'), true);  // Game > Exit: the program ends
  await game.page.waitForFunction(() => document.getElementById('ended').classList.contains('shown'), { timeout: 10000 });
  await new Promise((r) => setTimeout(r, 500));
  const notice = await hallNotice(game.page);
  fs.writeFileSync(path.join(out, 'two-games.replay'), await game.recording(), 'latin1');
  check(!notice.offered && /^This run played 2 games .* the hall takes a recording of one game, so it is not sent\./.test(notice.text),
    `a run of two games is told so and not sent (${JSON.stringify(notice)})`);
  await game.page.close();
  // Sent all the same, through the hall's page: the hall refuses it too.
  const { page } = await hallPage(browser, hall.address);
  const sent = await sendByPicker(page, path.join(out, 'two-games.replay'));
  check(/^The hall refused "two-games\.replay": the hall takes one game a recording, and this one holds 2\.$/.test(sent.text),
    `the hall refuses the run of two games (${sent.text})`);
  await page.close();
}

// The site on a static host: nothing of a hall.
async function checkStatic(browser) {
  const server = await serve(siteDir);
  const address = `http://127.0.0.1:${server.address().port}`;
  const game = await Game.open(browser, `${address}/?clock=${kClock}&step`, kClock, { replay });
  await game.key('g', 'Alt');
  await game.input(2, () => game.page.keyboard.press('e'), true);
  await game.page.waitForFunction(() => document.getElementById('ended').classList.contains('shown'), { timeout: 10000 });
  await new Promise((r) => setTimeout(r, 500));
  const notice = await hallNotice(game.page);
  const recorded = await game.recording();
  check(recorded !== null && !notice.offered && notice.text === '',
    `served without a hall, the ended game's notice shows nothing of one (${JSON.stringify(notice)})`);
  await game.page.close();
  await new Promise((done) => { server.close(done); server.closeAllConnections(); });
}

// The shipped site's ?today: its program starts at the day's clock.
async function checkShippedToday(browser) {
  if (!shippedDir || !fs.existsSync(path.join(shippedDir, 'index.html'))) {
    console.log('skip the shipped site\'s today: no SHIPPED_SITE_DIR given');
    return;
  }
  const server = await serve(shippedDir);
  const page = await browser.newPage();
  try {
    await page.goto(`http://127.0.0.1:${server.address().port}/?today&clock=${kClock}`);
    await page.waitForFunction(() => window.Module && Module.gemliftFirstPictureMs !== undefined, { timeout: 20000 });
    const clock = Math.floor(Date.now() / 1000 / kDay) * kDay + kDay / 2;
    const read = await page.evaluate(() => {
      const text = new TextDecoder('latin1').decode(Module.FS.readFile('/recording/gemlift.replay'));
      const m = /^clock (-?\d+)$/m.exec(text);
      return { clock: m ? Number(m[1]) : null, day: document.getElementById('today-day').textContent };
    });
    check(read.clock === clock && read.day.includes(dayText(clock / kDay - 0.5)),
      `the shipped site's ?today starts at the day's clock, whatever ?clock says (${JSON.stringify(read)}; wanted ${clock})`);
  } finally {
    await page.close();
    await new Promise((done) => { server.close(done); server.closeAllConnections(); });
  }
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-hall-store-'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-chromium-'));
  let hall = await startHall(folder);
  const browser = await launchChromium(puppeteer, chromium, profile);
  try {
    for (const [name, f] of [['sent', () => checkSent(browser, hall)],
      ['today', async () => { hall = await checkToday(browser, folder, hall); }],
      ['two games', () => checkTwoGames(browser, hall)], ['static host', () => checkStatic(browser)],
      ['shipped today', () => checkShippedToday(browser)]]) {
      const started = Date.now();
      try {
        await f();
      } catch (e) {
        check(false, `${name}: ${e.stack || e}`);
      }
      console.log(`     ${name}: ${((Date.now() - started) / 1000).toFixed(1)} s`);
    }
  } finally {
    await browser.close();
    await hall.stop();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(folder, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'PASS' : `${failures} check(s) failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
