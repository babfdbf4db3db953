/*
 * Replays on the page: the program records every game it plays into a file in
 * memory, in the same format as the desktop's gemlift --record, and once the
 * program has ended (the game over and its "Play again?" answered No, or Exit)
 * the page offers it for download. gemlift-replay plays the file back to the
 * same pixels, and gemlift --play shows it.
 */
'use strict';

(function () {
  /* Where the program writes the recording (web_main.cpp). */
  const recordingFile = '/recording/gemlift.replay';

  /* A name that sorts by when the game was played. */
  function replayName() {
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `gemlift-${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-` +
      `${two(now.getHours())}${two(now.getMinutes())}.replay`;
  }

  function downloadReplay() {
    let bytes;
    try {
      bytes = Module.FS.readFile(recordingFile);
    } catch (e) {
      document.getElementById('replay-said').textContent = 'This game was not recorded.';
      return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    link.download = replayName();
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  /* The program ended: its recording is whole (it has its end line). */
  const ended = Module.gemliftEnded;
  Module.gemliftEnded = (status) => {
    if (ended) ended(status);
    let recorded = false;
    try {
      recorded = Module.FS.analyzePath(recordingFile).exists;
    } catch (e) {
      recorded = false;
    }
    document.getElementById('replay-download').hidden = !recorded;
  };
  document.getElementById('replay-download').addEventListener('click', downloadReplay);
})();
