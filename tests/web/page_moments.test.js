// The page says what happened when it happened: "Saved" only once the save
// dialog's writer has closed, "Your browser is saving" (never "Downloaded")
// for a download it cannot watch to its end, and no "Patch!" while the check
// of the dump runs or after a check that found nothing to patch, until the
// mode changes.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const {after, before, describe, test} = require('node:test');
const web = require('./support.js');

// A save dialog whose writer closes only when the test says so.
function saveDialogThatClosesLate() {
  window.savedCopies = [];
  window.showSaveFilePicker = async ({suggestedName}) => {
    let size = 0;
    return {
      name: suggestedName,
      createWritable: async () => ({
        write: async (data) => {
          size += data.size;
        },
        close: () => new Promise((resolve) => {
          window.closeWriter = () => {
            window.savedCopies.push({name: suggestedName, size});
            resolve();
          };
        }),
      }),
    };
  };
}

// Checks sent to the engine are held until window.releaseChecks().
function checksHeldBack() {
  const post = Worker.prototype.postMessage;
  const held = [];
  window.heldChecks = () => held.length;
  window.releaseChecks = () => held.splice(0).forEach((send) => send());
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message && message.type === 'run' && message.check) held.push(() => post.call(this, message, ...rest));
    else post.call(this, message, ...rest);
  };
  Object.defineProperty(window, 'showSaveFilePicker', {value: undefined});
}

const note = (page) => page.$eval('#save-note', (element) => element.textContent);
const patchDisabled = (page) => page.$eval('#patch', (button) => button.disabled);

describe('the page says what happened when it happened', () => {
  let launched;
  let dir;

  before(async () => {
    launched = await web.launchBrowser();
    dir = web.scratchDir('moments');
  });
  after(async () => {
    await web.closeBrowser(launched);
    fs.rmSync(dir, {recursive: true, force: true});
  });

  test('"Saved" comes only once the save dialog\'s writer has closed', async () => {
    const dump = web.makeDump(dir, 'late.bin', ['--offset', '8192', '--size', '1M']);
    const page = await web.openPage(launched.browser, {before: saveDialogThatClosesLate});
    try {
      await web.chooseDump(page, dump);
      // The check is over: "Patch!" takes the click.
      assert.equal(await patchDisabled(page), false, `"Patch!" is disabled after the check; the page: ${await web.pageState(page)}`);
      await page.click('#patch');
      await web.waitInPage(page, 'the save dialog\'s writer was not closed', () => window.closeWriter);
      assert.equal(await note(page), 'Saving as late.bin.new (1,048,576 bytes)…');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.save), undefined);
      await page.screenshot({path: web.screenshotPath('page-saving.png')});

      await page.evaluate(() => window.closeWriter());
      await web.waitInPage(page, 'the copy was not saved', () => document.documentElement.dataset.save === 'saved');
      assert.equal(await note(page), 'Saved as late.bin.new (1,048,576 bytes).');
      assert.deepEqual(await page.evaluate(() => window.savedCopies), [{name: 'late.bin.new', size: 1 << 20}]);
    } finally {
      await page.close();
    }
  });

  test('a download says that the browser is saving the copy, not that it is done', async () => {
    const downloadDir = web.scratchDir('moments-downloads');
    const downloads = await web.allowDownloads(launched.browser, downloadDir);
    const dump = web.makeDump(dir, 'download.bin', ['--offset', '8192', '--size', '1M']);
    const page = await web.openPage(launched.browser, {before: () => {
      Object.defineProperty(window, 'showSaveFilePicker', {value: undefined});
    }});
    try {
      await web.chooseDump(page, dump);
      assert.equal((await web.patch(page)).save, 'downloading');
      assert.equal(await note(page), 'Your browser is saving the patched copy as download.bin.new ' +
        '(1,048,576 bytes) into its downloads: use it only once the browser shows that download as complete.');
      await page.screenshot({path: web.screenshotPath('page-downloading.png'), fullPage: true});
      const [saved] = await downloads.finished(1);
      assert.equal(saved.bytes.length, 1 << 20);
    } finally {
      await page.close();
      fs.rmSync(downloadDir, {recursive: true, force: true});
    }
  });

  test('"Patch!" waits while the check runs', async () => {
    const dump = web.makeDump(dir, 'checking.bin', ['--offset', '8192', '--size', '1M']);
    const page = await web.openPage(launched.browser, {before: checksHeldBack});
    try {
      const previous = await web.currentRun(page);
      await (await page.$('#source')).uploadFile(dump);
      await web.waitInPage(page, 'no check was sent to the engine', () => window.heldChecks() === 1);
      assert.equal(await patchDisabled(page), true);
      // A press meanwhile starts nothing.
      await page.$eval('#patch-form', (form) => form.requestSubmit());
      assert.equal(await page.evaluate(() => window.heldChecks()), 1);
      assert.equal(await web.currentRun(page), previous);

      await page.evaluate(() => window.releaseChecks());
      assert.equal((await web.waitForRunAfter(page, previous)).kind, 'check');
      assert.equal(await patchDisabled(page), false);
    } finally {
      await page.close();
    }
  });

  test('"Patch!" stays disabled after a check that found nothing to patch, until the mode changes', async () => {
    // Only the multiple-fonts signature: nothing to patch in single-font mode.
    const dump = web.makeDump(dir, 'multiple.bin', ['-m', '--offset', '8192', '--size', '1M']);
    const page = await web.openPage(launched.browser, {before: () => {
      Object.defineProperty(window, 'showSaveFilePicker', {value: undefined});
    }});
    try {
      const single = await web.chooseDump(page, dump);
      assert.equal(single.conclusion, '2');
      assert.equal(await patchDisabled(page), true);
      assert.equal((await web.logLines(page)).at(-1), 'Check only: nothing to patch');
      await page.screenshot({path: web.screenshotPath('page-nothing-to-patch.png'), fullPage: true});

      assert.equal((await web.setMultipleFonts(page, true)).conclusion, '0');
      assert.equal(await patchDisabled(page), false);
      assert.equal((await web.setMultipleFonts(page, false)).conclusion, '2');
      assert.equal(await patchDisabled(page), true);
      assert.deepEqual(page.problems, []);
    } finally {
      await page.close();
    }
  });
});
