/*
 * The page around the program: scales the canvas by the largest whole number
 * that fits, offers the settings file for download and upload, and says when the
 * game has ended. The program itself is gemlift.js (its browser backend draws
 * into the canvas and takes the page's mouse and keys).
 */
'use strict';

var Module = {
  canvas: document.getElementById('screen'),
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};

(function () {
  const canvas = document.getElementById('screen');
  const settingsFolder = '/settings/gemlift';
  const settingsFile = settingsFolder + '/TOVARIN.INI';
  const message = document.getElementById('message');

  function layout() {
    const main = canvas.parentElement;
    const scale = Math.max(1, Math.min(Math.floor(main.clientWidth / canvas.width),
                                       Math.floor(main.clientHeight / canvas.height)));
    canvas.style.width = canvas.width * scale + 'px';
    canvas.style.height = canvas.height * scale + 'px';
    Module.gemliftScale = scale;
  }
  Module.gemliftLayout = layout;
  window.addEventListener('resize', layout);
  layout();

  Module.gemliftEnded = () => {
    document.getElementById('ended').classList.add('shown');
  };
  document.getElementById('again').addEventListener('click', () => location.reload());

  function say(text) { message.textContent = text; }

  document.getElementById('download').addEventListener('click', () => {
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
  });

  const chooser = document.getElementById('file');
  document.getElementById('upload').addEventListener('click', () => chooser.click());
  chooser.addEventListener('change', async () => {
    const file = chooser.files[0];
    chooser.value = '';
    if (!file) return;
    if (file.size > 65536) {
      say('That file is too large to be a settings file.');
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const store = async () => {
      await new Promise((done) => Module.FS.syncfs(true, () => done()));
      try { Module.FS.mkdir(settingsFolder); } catch (e) {}
      const temporary = settingsFolder + '/TOVARIN.INI.upload';
      Module.FS.writeFile(temporary, bytes);
      Module.FS.rename(temporary, settingsFile);
      await new Promise((done, fail) => Module.FS.syncfs(false, (e) => (e ? fail(e) : done())));
    };
    try {
      if (navigator.locks && navigator.locks.request) await navigator.locks.request('gemlift-settings', store);
      else await store();
      say('Settings loaded: the game starts again with them.');
      setTimeout(() => location.reload(), 600);
    } catch (e) {
      say('The settings file could not be stored: ' + e);
    }
  });
})();
