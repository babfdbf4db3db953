// The browser tests of the pictures: the canvas pixel for pixel as the
// headless program's, on every kind of screen and under touch.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { contentSecurityPolicy } from './serve.mjs';
import { decodePng, encodePng } from './png.mjs';
import { Game, check, differences, headless, headlessOrigin, kClock, out, replay } from './harness.mjs';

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

export async function checkPictures(browser, server) {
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
export const screens = [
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

export async function checkScreens(browser, server) {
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
export async function checkTouch(browser, server) {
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
