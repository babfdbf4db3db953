/*
 * The page around the program: offers the settings file for download and
 * upload, switches the beep on and off, says when the game has ended, and tells
 * the player in words what went wrong when the game cannot start or cannot keep
 * its settings. It loads the program itself, gemlift.js (its browser backend
 * draws into the canvas), and the service worker that keeps the site for
 * offline play; play.js puts the canvas on the page and hands it the pointer,
 * the keys and the focus.
 */
'use strict';

var Module = {
  canvas: document.getElementById('screen'),
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};

// The page's words for scripts that never ran: these run.
document.getElementById('not-started').hidden = true;

(function () {

  Module.gemliftEnded = () => {
    document.getElementById('ended').classList.add('shown');
  };
  document.getElementById('again').addEventListener('click', () => location.reload());
})();


// ---------------------------------------------------------------------------
// What went wrong, told in words: the page opened as a file, the program not
// loading, the browser keeping nothing
// ---------------------------------------------------------------------------

function say(text) {
  document.getElementById('message').textContent = text;
}

/* Puts a failure in place of the game: a heading, then paragraphs; a
   paragraph given as { code } is a command to copy. */
function tellTrouble(heading, ...paragraphs) {
  const box = document.getElementById('trouble');
  box.replaceChildren();
  const title = document.createElement('h2');
  title.textContent = heading;
  box.append(title);
  for (const p of paragraphs) {
    const element = document.createElement(typeof p === 'string' ? 'p' : 'code');
    element.textContent = typeof p === 'string' ? p : p.code;
    box.append(element);
  }
  document.getElementById('screen').hidden = true;
  box.hidden = false;
  // With no program there is no settings file to download or load.
  for (const id of ['sound', 'fullscreen', 'fullscreen-gap', 'download', 'upload', 'undo']) {
    document.getElementById(id).hidden = true;
  }
  document.getElementById('controls-gap').hidden = true;
}

/* The folder of the page opened as a file, as a shell writes it. */
function pageFolder() {
  let folder = decodeURIComponent(location.pathname.replace(/\/[^/]*$/, '')) || '/';
  if (/^\/[A-Za-z]:\//.test(folder)) folder = folder.slice(1);  // file:///C:/...
  return "'" + folder.replace(/'/g, "'\\''") + "'";
}

/* The program stopped (it could not load, or failed as it ran): asks the
   server for gemlift.wasm itself to tell which. */
let programFailed = false;
async function tellProgramFailed(what) {
  if (programFailed) return;
  programFailed = true;
  const reason = String(what && what.message ? what.message : what);
  if (Module.calledRun && !/wasm|WebAssembly|LinkError|CompileError/i.test(reason)) {
    tellTrouble('The game stopped because of an error',
      `The game met an error it cannot go on from (${reason}). Reload the page to play again.`);
    return;
  }
  let answer = null;
  try {
    answer = await fetch('gemlift.wasm', { cache: 'no-store' });
  } catch (e) {
    tellTrouble('The game could not be loaded',
      'The game\'s program, gemlift.wasm, could not be fetched: the network or the site cannot be reached. ' +
      'Check the connection and reload the page.');
    return;
  }
  if (!answer.ok) {
    tellTrouble('The game could not be loaded',
      `This site has no gemlift.wasm beside the page (the server answered ${answer.status} ${answer.statusText}). ` +
      'The game\'s program is that file: whoever put the game on this site should copy every file of its folder.');
    return;
  }
  const head = new Uint8Array(await answer.arrayBuffer()).subarray(0, 4);
  const isProgram = head.length === 4 && head[0] === 0 && head[1] === 0x61 && head[2] === 0x73 && head[3] === 0x6d;
  if (!isProgram) {
    tellTrouble('The game could not be loaded',
      `This site's gemlift.wasm is not the game's program: the server sent something else ` +
      `(${answer.headers.get('Content-Type') || 'of no type'}). ` +
      'Whoever put the game on this site should copy the files of its folder again, as they are.');
    return;
  }
  tellTrouble('The game could not be loaded',
    'This site\'s gemlift.wasm and gemlift.js are not of the same build of the game, or one of them is damaged ' +
    `(${reason}). Whoever put the game on this site should copy every file of one build's folder again.`);
}

/* The browser did not keep what the game stored (storage turned off, full or
   cleared while the game runs): the game shows its own box at a save; the page
   says what it means, once. */
let storageTold = false;
Module.gemliftStorageFailed = (error) => {
  console.warn('gemlift: the browser did not store the settings:', error);
  if (storageTold) return;
  storageTold = true;
  say(error && error.name === 'QuotaExceededError'
    ? 'The browser\'s storage for this page is full, so scores and options are not kept. The game tries again at every save.'
    : 'The browser does not keep this page\'s storage (it is turned off, or was cleared while the game ran), ' +
      'so scores and options may not be kept. The game tries again at every save.');
};

/* Loads the program, unless it cannot run here; then says why. */
function startProgram() {
  if (location.protocol === 'file:') {
    tellTrouble('Gemlift cannot start from a file',
      'Browsers do not run the game from a page opened as a file. Serve this folder with a small web server ' +
      'and open the game from there. In a terminal:',
      { code: `cd ${pageFolder()} && python3 -m http.server 8000` },
      'then open http://localhost:8000/ in the browser.');
    return;
  }
  if (typeof WebAssembly !== 'object') {
    tellTrouble('This browser cannot run the game',
      'The game needs WebAssembly, which this browser lacks or has turned off. Any current browser has it.');
    return;
  }
  Module.onAbort = tellProgramFailed;
  const script = document.createElement('script');
  script.src = 'gemlift.js';
  script.async = true;
  script.onerror = () => tellTrouble('The game could not be loaded',
    'This site has no gemlift.js beside the page, or it could not be fetched. The game\'s program is that file ' +
    'with gemlift.wasm: whoever put the game on this site should copy every file of its folder.');
  document.body.append(script);
}

// ---------------------------------------------------------------------------
// The settings file: download, load (only a settings file), undo a load
// ---------------------------------------------------------------------------

const settingsFolder = '/settings/gemlift';
const settingsFile = settingsFolder + '/TOVARIN.INI';
/* The file as it was before the last load: the folder exists while a load can
   be undone, the file in it only if there was a file before. */
const beforeLoadFolder = '/settings/before-load';
const beforeLoadFile = beforeLoadFolder + '/TOVARIN.INI';
/* The largest settings file the program reads, as on the desktop. */
const kSettingsLimit = 1048576;

/* Why bytes are not a settings file, or null when they are one: text (no NUL
   nor other control characters than tabs, line ends and form feeds) with a
   [Gemlift] section, found as the program finds it (blanks around the name,
   any case, after a UTF-8 byte order mark). */
function notSettings(bytes) {
  if (bytes.length > kSettingsLimit) return 'it is larger than any settings file (at most 1 MiB)';
  for (const b of bytes) {
    if (b === 0x7f || (b < 0x20 && b !== 0x09 && b !== 0x0a && b !== 0x0c && b !== 0x0d))
      return 'it is not text but binary data (a picture, a program or an archive)';
  }
  let text = new TextDecoder('windows-1252').decode(bytes);
  if (text.startsWith('\u00ef\u00bb\u00bf')) text = text.slice(3);
  const hasSection = text.split('\n').some((line) => /^[ \t]*\[[ \t]*gemlift[ \t]*\]/i.test(line));
  return hasSection ? null : 'it has no [Gemlift] section, so it is not Gemlift\'s';
}

function exists(path) {
  return Module.FS.analyzePath(path).exists;
}

/* Runs change on the settings folder brought up to date, under the lock the
   tabs share, then stores the folder. */
async function changeSettings(change) {
  const FS = Module.FS;
  const sync = (populate) => new Promise((done, fail) => FS.syncfs(populate, (e) => (e ? fail(e) : done())));
  const locked = async () => {
    await sync(true).catch(() => {});  // a store that cannot be read is written anew
    if (!exists(settingsFolder)) FS.mkdir(settingsFolder, 0o700);
    change(FS);
    await sync(false);
  };
  if (navigator.locks && navigator.locks.request) await navigator.locks.request('gemlift-settings', locked);
  else await locked();
}

/* Replaces the settings file by bytes, through a temporary file renamed over it. */
function putSettings(FS, bytes) {
  const temporary = settingsFile + '.upload';
  FS.writeFile(temporary, bytes);
  FS.rename(temporary, settingsFile);
}

function removeBeforeLoad(FS) {
  if (exists(beforeLoadFile)) FS.unlink(beforeLoadFile);
  if (exists(beforeLoadFolder)) FS.rmdir(beforeLoadFolder);
}

async function loadSettings(file) {
  // A file too large is refused before it is read.
  const bytes = file.size > kSettingsLimit ? null : new Uint8Array(await file.arrayBuffer());
  const why = bytes ? notSettings(bytes) : 'it is larger than any settings file (at most 1 MiB)';
  if (why) {
    say(`"${file.name}" was not loaded: ${why}.`);
    return;
  }
  try {
    await changeSettings((FS) => {
      removeBeforeLoad(FS);
      FS.mkdir(beforeLoadFolder, 0o700);
      if (exists(settingsFile)) FS.writeFile(beforeLoadFile, FS.readFile(settingsFile));
      putSettings(FS, bytes);
    });
  } catch (e) {
    say('The settings file could not be stored: the browser keeps no storage for this page (' + e + ').');
    return;
  }
  say('Settings loaded: the game starts again with them.');
  setTimeout(() => location.reload(), 600);
}

async function undoLoad() {
  try {
    await changeSettings((FS) => {
      if (!exists(beforeLoadFolder)) return;
      if (exists(beforeLoadFile)) putSettings(FS, FS.readFile(beforeLoadFile));
      else if (exists(settingsFile)) FS.unlink(settingsFile);
      removeBeforeLoad(FS);
    });
  } catch (e) {
    say('The settings file could not be put back: the browser keeps no storage for this page (' + e + ').');
    return;
  }
  say('The settings file is as it was before the load: the game starts again with it.');
  setTimeout(() => location.reload(), 600);
}

function downloadSettings() {
  let bytes;
  try {
    bytes = Module.FS.readFile(settingsFile);
  } catch (e) {
    say('There is no settings file yet: it is written when a game ends or the options change.');
    return;
  }
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = 'TOVARIN.INI';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  say('');
}

function offerSettings() {
  const chooser = document.getElementById('file');
  document.getElementById('download').addEventListener('click', downloadSettings);
  document.getElementById('upload').addEventListener('click', () => chooser.click());
  document.getElementById('undo').addEventListener('click', undoLoad);
  chooser.addEventListener('change', () => {
    const file = chooser.files[0];
    chooser.value = '';
    if (file) loadSettings(file);
  });
  // Once the program has brought its settings back: a load can be undone while
  // the file before it is kept.
  Module.gemliftSettingsMounted = () => {
    document.getElementById('undo').hidden = !exists(beforeLoadFolder);
  };
}

// ---------------------------------------------------------------------------
// The sound: the beep on or off, remembered by the browser for this site
// ---------------------------------------------------------------------------

/* The browser backend beeps only while Module.gemliftSoundOff is false. The
   choice is the page's, kept in the site's local storage beside the settings
   file: the file holds only what the game itself writes, as on the desktop,
   where --mute is for one run. */
const soundKey = 'gemlift-sound';

function offerSound() {
  const button = document.getElementById('sound');
  let off = false;
  try {
    off = localStorage.getItem(soundKey) === 'off';
  } catch (e) {
    // No storage for this page: the sound is on until it is switched off.
  }
  const show = () => {
    Module.gemliftSoundOff = off;
    button.textContent = off ? 'Sound: off' : 'Sound: on';
    button.title = off ? 'Turn the game\'s beep on' : 'Turn the game\'s beep off';
  };
  show();
  button.addEventListener('click', () => {
    off = !off;
    show();
    try {
      if (off) localStorage.setItem(soundKey, 'off');
      else localStorage.removeItem(soundKey);
    } catch (e) {
      say(`The browser keeps no storage for this page: the sound is ${off ? 'off' : 'on'} for this visit only.`);
    }
    // Back to the game, so that its keys work at once.
    document.getElementById('screen').focus({ preventScroll: true });
  });
}

// ---------------------------------------------------------------------------
// Offline: the service worker keeps the site's files
// ---------------------------------------------------------------------------

function keepOffline() {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  // The worker of the build this page started under; none on a first visit,
  // until the first worker takes the page, which is no new version.
  let known = navigator.serviceWorker.controller;
  navigator.serviceWorker.register('service-worker.js').then((registration) => {
    if (!known) known = registration.active;
  }, (e) => {
    console.warn('gemlift: the game cannot be kept for offline play:', e);
    say('This site cannot keep the game for offline play: the browser refused its service worker. Most likely ' +
      'the host sends .js files with another type than text/javascript. The game plays on while the network is there.');
  });
  // A new build took over the page (the worker keeps this page on its own
  // build): the next reload starts it.
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    const now = navigator.serviceWorker.controller;
    if (known && now && now !== known) say('A new version of Gemlift is ready: it starts when the page is reloaded.');
    if (!known) known = now;
  });
}

offerSound();
offerSettings();
// A replay to watch (?watch, ?replay=): replay.js starts the program with it.
const query = new URLSearchParams(location.search);
if (!query.has('watch') && !query.has('replay')) startProgram();
keepOffline();
