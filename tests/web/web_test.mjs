// The browser build in a real Chromium: the test site (build-web/test-site,
// whose program takes ?step and ?clock=N and tells the test where its windows
// are) served on 127.0.0.1, driven with real mouse and key events, its canvas compared pixel
// for pixel with the headless backend's whole-screen pictures for the same clock
// and the same input, and its settings file kept across a reload and between
// two tabs finishing a game at once. The page also: is valid HTML and runs under
// the site's content security policy; says in words why the game cannot start
// (opened as a file, the program missing or wrong); keeps a high score made
// right after the browser's storage was cleared under it; refuses a file that
// is not a settings file and undoes a load; reloads with no network; keeps
// builds whole while a new one is uploaded file by file; bounds and tells
// replay addresses.
// The shipped site (build-web/site) has none of the test site's hooks: its
// clock runs whatever the page's address says.
// This driver runs the checks of the subject modules (pictures.mjs, phone.mjs,
// site.mjs, settings.mjs, replays.mjs) in one Chromium, one after another, over
// the shared harness (harness.mjs: the command line, Chromium, check, the
// headless program and the page as a player drives it).
//
// Usage: node tests/web/web_test.mjs SITE_DIR REPLAY [OUT_DIR] [SHIPPED_SITE_DIR]
// GEMLIFT_WEB_CHECKS=NAME,... runs only the checks of those names (as the run
// prints them: "phone turned", "touch", ...).
// Exit status 0 pass, 1 fail, 77 skipped (no site built, or no Chromium).

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { serve } from './serve.mjs';
import { failures, launch, siteDir, timed } from './harness.mjs';
import { checkPictures, checkScreens, checkTouch } from './pictures.mjs';
import { checkBoxesFit, checkPhoneTurned, checkScreenReader, checkSmallPhone, checkTurnedMidDrag } from './phone.mjs';
import { checkBuildVersions, checkFailures, checkHosting, checkMarkup, checkOffline, checkShipped, checkVersion, checkWholeBuilds } from './site.mjs';
import { checkHiddenTab, checkSettingsKept, checkStorageCleared, checkStorageOff, checkTwoTabs } from './settings.mjs';
import { checkRecording, checkReplayAddresses, checkWatching } from './replays.mjs';

async function main() {
  const server = await serve(siteDir);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gemlift-chromium-'));
  const browser = await launch(profile, false);
  try {
    await timed('pictures', () => checkPictures(browser, server));
    await timed('shipped site', () => checkShipped(browser));
    await timed('screens', () => checkScreens(browser, server));
    await timed('touch', () => checkTouch(browser, server));
    await timed('phone turned', () => checkPhoneTurned(browser, server));
    await timed('turned mid-drag', () => checkTurnedMidDrag(browser, server));
    await timed('boxes fit', () => checkBoxesFit(browser, server));
    await timed('small phone', () => checkSmallPhone(browser, server));
    await timed('screen reader', () => checkScreenReader(browser, server));
    await timed('hosting', () => checkHosting(browser));
    await timed('version', () => checkVersion(browser, server));
    await timed('settings kept', () => checkSettingsKept(browser, server));
    await timed('recording', () => checkRecording(browser, server));
    await timed('watching', () => checkWatching(browser, server));
    await timed('replay addresses', () => checkReplayAddresses(browser));
    await timed('two tabs', () => checkTwoTabs(browser, server));
    await timed('markup', () => checkMarkup());
    await timed('failures told', () => checkFailures(browser));
    await timed('storage cleared', () => checkStorageCleared(browser, server));
    await timed('storage off', () => checkStorageOff(browser, server));
    await timed('offline', () => checkOffline(browser));
    await timed('build versions', () => checkBuildVersions());
    await timed('whole builds', () => checkWholeBuilds(browser));
    await timed('hidden tab', () => checkHiddenTab(server));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'PASS' : `${failures} check(s) failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
