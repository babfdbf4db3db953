/*
 * The page's side of play: the room the canvas may take and the canvas put on
 * whole device pixels in it, the pointer (mouse, finger, pen), the keys and the
 * focus handed to the program, a text field that brings up a phone's on-screen
 * keyboard while the game wants typed text, and the full screen. The program
 * (its browser backend, gemlift.js) decides what each means; this only measures
 * and forwards. It also tells a screen reader what the program's boxes and
 * status line say, and on a touch screen folds the page's header and links
 * away while a game runs. Loaded after page.js, which makes Module.
 */
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const room = canvas.parentElement;
  const fullScreenButton = document.getElementById('fullscreen');
  // The canvas lies where the program's fit puts it, on whole device pixels.
  room.style.position = 'relative';
  canvas.style.position = 'absolute';
  canvas.style.touchAction = 'none';
  // The game shows where its focus is; a ring around the canvas would cover pixels.
  canvas.style.outline = 'none';
  canvas.tabIndex = 0;
  canvas.setAttribute('aria-label', canvas.getAttribute('aria-label') || 'Gemlift, the game');

  // The on-screen keyboard comes up for a focused text field only: this one,
  // over the canvas and not seen, takes the typing while the game wants text.
  // It always holds one character, so that a phone's backspace has something
  // to delete (and tells of it).
  const kept = ' ';
  const field = document.createElement('input');
  field.type = 'text';
  field.autocomplete = 'off';
  field.autocapitalize = 'off';
  field.spellcheck = false;
  field.setAttribute('aria-label', 'Text for the game');
  Object.assign(field.style, {
    position: 'absolute', left: '0', top: '0', width: '1px', height: '1px', opacity: '0',
    border: '0', padding: '0', fontSize: '16px', pointerEvents: 'none',
  });
  field.tabIndex = -1;
  field.value = kept;
  room.appendChild(field);

  let placed = null;     // the canvas's last place: layer pixels, scale, device corner
  let textWanted = false;
  let hadFocus = true;   // as the program starts: its window has the focus

  function ready() { return Module.gemliftReady === true; }

  // Where the canvas's top-left lies in device pixels from the viewport's.
  function corner() {
    if (!placed) return [0, 0];
    return [placed.deviceLeft, placed.deviceTop];
  }

  // The browser may snap what it paints to whole CSS pixels: a canvas edge is
  // painted on the device pixel it is given, without resampling, only where
  // that is a whole CSS pixel as well. The grain: the fewest device pixels that
  // make whole CSS pixels (1 at a ratio of 1, 2 at 2, 5 at 1.25, 3 at 1.5).
  function grain(ratio) {
    for (let n = 1; n <= 64; n++) {
      const units = n / ratio;
      if (Math.abs(units - Math.round(units)) < 1e-6) return n;
    }
    return 1;
  }

  // Along one side of the room (its start and size in device pixels): where the
  // grain's device pixels begin and how many of them the room holds.
  function span(start, size, n) {
    const first = Math.ceil(start / n - 1e-6) * n;
    const last = Math.floor((start + size) / n + 1e-6) * n;
    return [first, Math.max(0, last - first)];
  }

  const play = {
    // The room in device pixels (from the grain's first pixel in it to its
    // last), the device pixels per CSS pixel, and the grain.
    room() {
      const box = room.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      const n = grain(ratio);
      return [span(box.left * ratio, box.width * ratio, n)[1], span(box.top * ratio, box.height * ratio, n)[1], ratio, n];
    },

    // The canvas at width x height layer pixels, scale device pixels each, in
    // the middle of the room, its corner on a whole device pixel of the grain;
    // whether its corner moved on the screen (or the ratio changed).
    place(width, height, scale) {
      const box = room.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      const n = grain(ratio);
      const deviceW = Math.round(width * scale), deviceH = Math.round(height * scale);
      const corner = (start, size, length) => {
        const [first, room] = span(start, size, n);
        return first + Math.max(0, Math.floor((room - length) / 2 / n)) * n;
      };
      const roomLeft = box.left * ratio, roomTop = box.top * ratio;
      const deviceLeft = corner(roomLeft, box.width * ratio, deviceW);
      const deviceTop = corner(roomTop, box.height * ratio, deviceH);
      canvas.style.width = deviceW / ratio + 'px';
      canvas.style.height = deviceH / ratio + 'px';
      canvas.style.left = (deviceLeft - roomLeft) / ratio + 'px';
      canvas.style.top = (deviceTop - roomTop) / ratio + 'px';
      const moved = !placed || placed.deviceLeft !== deviceLeft || placed.deviceTop !== deviceTop || placed.ratio !== ratio;
      placed = { width, height, scale, ratio, deviceLeft, deviceTop, room: [box.left, box.top, box.width, box.height] };
      return moved;
    },

    textWanted(wanted) {
      textWanted = wanted;
      if (wanted && gameHasFocus()) field.focus({ preventScroll: true });
      else if (!wanted && document.activeElement === field) canvas.focus({ preventScroll: true });
    },

    toggleFullScreen() {
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(() => {});
      }
    },
  };
  Module.gemliftPlay = play;

  function relayout() {
    if (ready()) Module._gemlift_relayout();
  }
  new ResizeObserver(relayout).observe(room);
  // A new device pixel ratio (the page zoomed, the window on another screen).
  function watchRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => { relayout(); watchRatio(); }, { once: true });
  }
  watchRatio();

  // ---------------------------------------------------------------------------
  // Pointer: device pixels from the canvas's corner
  // ---------------------------------------------------------------------------

  // Whether the page's layout moved the room since the canvas was placed (the
  // phone turned, the page resized or zoomed): a pointer event can come before
  // the resize is told, and read against the old corner it would make the
  // thief jump.
  function layoutMoved() {
    if (!placed) return false;
    const box = room.getBoundingClientRect();
    return (window.devicePixelRatio || 1) !== placed.ratio
      || [box.left, box.top, box.width, box.height].some((v, i) => v !== placed.room[i]);
  }

  const kinds = { pointermove: 0, pointerdown: 1, pointerup: 2, pointercancel: 2, pointerleave: 3 };
  function onPointer(e) {
    if (!ready() || !e.isPrimary) return;
    // The program places the canvas anew first (and a steering finger goes on
    // from where the thief is).
    if (layoutMoved()) relayout();
    const ratio = window.devicePixelRatio || 1;
    const [left, top] = corner();
    const kind = kinds[e.type];
    const touch = e.pointerType === 'touch' || e.pointerType === 'pen';
    if (kind === 1) {
      // A press keeps the pointer until its release, as a desktop does.
      try { canvas.setPointerCapture(e.pointerId); } catch (error) { /* already gone */ }
      focusGame();
    }
    Module._gemlift_pointer(kind, touch ? 1 : 0, e.clientX * ratio - left, e.clientY * ratio - top, e.button);
    if (kind !== 3) e.preventDefault();
    // A phone brings up its keyboard only for a focus within a touch.
    if (kind === 2 && textWanted) field.focus({ preventScroll: true });
  }
  for (const type of Object.keys(kinds)) canvas.addEventListener(type, onPointer);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // ---------------------------------------------------------------------------
  // Keys, typing and the focus
  // ---------------------------------------------------------------------------

  function gameHasFocus() {
    return document.activeElement === canvas || document.activeElement === field;
  }
  function focusGame() {
    (textWanted ? field : canvas).focus({ preventScroll: true });
  }

  function onKey(e) {
    if (!ready()) return;
    const chars = [...e.key];
    const codePoint = chars.length === 1 ? chars[0].codePointAt(0) : 0;
    const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0);
    const fromField = e.target === field;
    const use = Module._gemlift_key(e.type === 'keydown' ? 1 : 0, e.keyCode, codePoint, mods, fromField ? 1 : 0);
    if (use === 0) return;  // the browser's
    // A key that types into the text field is let through: its input event
    // brings the text.
    if (fromField && use === 2 && codePoint >= 0x20 && !e.ctrlKey && !e.altKey && !e.metaKey) return;
    e.preventDefault();
  }
  for (const target of [canvas, field]) {
    target.addEventListener('keydown', onKey);
    target.addEventListener('keyup', onKey);
  }

  field.addEventListener('input', () => {
    if (!ready()) return;
    const value = field.value;
    if (value.length < kept.length) {
      // The kept character deleted: a backspace.
      Module._gemlift_key(1, 8, 0, 0, 1);
      Module._gemlift_key(0, 8, 0, 0, 1);
    } else {
      for (const c of value.slice(kept.length)) Module._gemlift_text(c.codePointAt(0));
    }
    field.value = kept;
    field.setSelectionRange(kept.length, kept.length);
  });

  // The game has the focus while the canvas or its text field has it.
  function focusChanged() {
    const now = gameHasFocus() && document.hasFocus();
    if (now === hadFocus || !ready()) return;
    hadFocus = now;
    Module._gemlift_focus(now ? 1 : 0);
  }
  for (const target of [canvas, field]) {
    target.addEventListener('focus', () => setTimeout(focusChanged));
    target.addEventListener('blur', () => setTimeout(focusChanged));
  }

  // ---------------------------------------------------------------------------
  // What a screen reader hears: the canvas has no words, so the program tells
  // the page the box that opens (its title, texts and buttons) and its status
  // line as it changes, and they go into a live region no one sees
  // ---------------------------------------------------------------------------

  const heard = document.createElement('div');
  heard.id = 'heard';
  heard.className = 'unseen';
  heard.setAttribute('aria-live', 'polite');
  const boxHeard = document.createElement('div');
  const statusHeard = document.createElement('p');
  heard.append(boxHeard, statusHeard);
  document.body.append(heard);

  const lines = (text) => (text ? text.split('\n') : []);
  play.sayBox = (title, texts, buttons) => {
    const said = [];
    if (title) said.push(title);
    said.push(...lines(texts));
    if (buttons) said.push(`Buttons: ${lines(buttons).join(', ')}.`);
    boxHeard.replaceChildren(...said.map((line) => {
      const p = document.createElement('p');
      p.textContent = line;
      return p;
    }));
  };
  play.sayStatus = (line) => { statusHeard.textContent = line; };

  // ---------------------------------------------------------------------------
  // A touch screen: while a game runs the game takes the whole viewport; the
  // page's header and links fold into one small control in a corner, which
  // opens them over the game, and come back when the game ends. Upright, the
  // page says once that turning the phone gives a bigger game.
  // ---------------------------------------------------------------------------

  const touchScreen = matchMedia('(hover: none) and (pointer: coarse)');
  const unfold = document.createElement('button');
  unfold.type = 'button';
  unfold.id = 'page-controls';
  unfold.hidden = true;
  unfold.setAttribute('aria-expanded', 'false');
  unfold.setAttribute('aria-label', 'The page\'s controls');
  unfold.textContent = '\u2630';
  document.body.append(unfold);
  let playing = false;
  function fold() {
    const folded = playing && touchScreen.matches;
    document.body.classList.toggle('folded', folded);
    unfold.hidden = !folded;
    if (!folded) showControls(false);
  }
  function showControls(opened) {
    document.body.classList.toggle('unfolded', opened);
    unfold.setAttribute('aria-expanded', String(opened));
    unfold.textContent = opened ? '\u00d7' : '\u2630';
  }
  unfold.addEventListener('click', () => showControls(!document.body.classList.contains('unfolded')));
  touchScreen.addEventListener('change', fold);
  play.started = () => {
    playing = true;
    fold();
    tellTurn();
  };
  const ended = Module.gemliftEnded;
  Module.gemliftEnded = (status) => {
    playing = false;
    fold();
    if (ended) ended(status);
  };

  const turnKey = 'gemlift-turn-told';
  function tellTurn() {
    if (!touchScreen.matches || innerHeight <= innerWidth) return;
    try {
      if (localStorage.getItem(turnKey)) return;
      localStorage.setItem(turnKey, '1');
    } catch (e) {
      // No storage for this page: said at each visit.
    }
    const hint = document.createElement('div');
    hint.id = 'turn-hint';
    hint.setAttribute('role', 'note');
    hint.textContent = 'Turn the phone on its side for a bigger game.';
    document.body.append(hint);
    const gone = () => hint.remove();
    setTimeout(gone, 6000);
    addEventListener('resize', () => { if (innerWidth > innerHeight) gone(); });
  }

  // ---------------------------------------------------------------------------
  // Full screen, and the focus on load so that F2 works at once
  // ---------------------------------------------------------------------------

  if (fullScreenButton) {
    if (!document.fullscreenEnabled) {
      fullScreenButton.hidden = true;
      document.getElementById('fullscreen-gap').hidden = true;
    }
    fullScreenButton.addEventListener('click', () => play.toggleFullScreen());
  }
  document.addEventListener('fullscreenchange', () => {
    if (fullScreenButton) fullScreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    canvas.focus({ preventScroll: true });
  });

  canvas.focus({ preventScroll: true });
})();
