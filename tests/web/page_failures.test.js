// What the page says when something goes wrong: the save dialog closed
// without a name (the copy can be saved afterwards) or refused by the
// browser (the copy is downloaded), the dump gone from the
// disk after it was chosen (an error line, nothing saved, "Patch!" stays
// enabled), and drops of anything but one file.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const {after, before, describe, test} = require('node:test');
const web = require('./support.js');

// A save dialog that is closed the first time and given a name the second.
function saveDialogClosedOnce() {
  window.savedCopies = [];
  let opened = 0;
  window.showSaveFilePicker = async ({suggestedName}) => {
    if (opened++ === 0) throw new DOMException('The user aborted a request.', 'AbortError');
    const chunks = [];
    return {
      name: suggestedName,
      createWritable: async () => ({
        write: async (data) => chunks.push(new Uint8Array(await new Response(data).arrayBuffer())),
        close: async () => window.savedCopies.push({name: suggestedName, size: chunks.reduce((n, c) => n + c.length, 0)}),
      }),
    };
  };
}

describe('the page when something goes wrong', () => {
  let launched;
  let dir;

  before(async () => {
    launched = await web.launchBrowser();
    dir = web.scratchDir('failures');
  });
  after(async () => {
    await web.closeBrowser(launched);
    fs.rmSync(dir, {recursive: true, force: true});
  });

  test('a closed save dialog leaves nothing saved, and the copy can be saved afterwards', async () => {
    const dump = web.makeDump(dir, 'closed.bin', ['--offset', '8192', '--size', '1M']);
    const page = await web.openPage(launched.browser, {before: saveDialogClosedOnce});
    try {
      await web.chooseDump(page, dump);
      const patched = await web.patch(page);
      assert.equal(patched.save, 'offered');
      assert.deepEqual(await page.evaluate(() => window.savedCopies), []);
      assert.match(await page.$eval('#save-note', (note) => note.textContent), /^Not saved: the save dialog was closed\./);
      assert.equal(await page.$eval('#save', (button) => button.hidden), false);

      await page.click('#save');
      await web.waitInPage(page, 'the copy was not saved', () => document.documentElement.dataset.save === 'saved');
      assert.deepEqual(await page.evaluate(() => window.savedCopies), [{name: 'closed.bin.new', size: 1 << 20}]);
      assert.equal(await page.$eval('#save', (button) => button.hidden), true);
      assert.match(await page.$eval('#save-note', (note) => note.textContent), /^Saved as closed\.bin\.new \(1,048,576 bytes\)\.$/);
    } finally {
      await page.close();
    }
  });

  test('a save dialog that the browser refuses gives way to a download', async () => {
    const downloadDir = web.scratchDir('refused-downloads');
    const downloads = await web.allowDownloads(launched.browser, downloadDir);
    const dump = web.makeDump(dir, 'refused.bin', ['--offset', '8192', '--size', '1M']);
    const expected = web.patchWithProgram(dump, false);
    const page = await web.openPage(launched.browser, {before: () => {
      window.showSaveFilePicker = async () => {
        throw new DOMException('The request is not allowed.', 'SecurityError');
      };
    }});
    try {
      await web.chooseDump(page, dump);
      assert.equal((await web.patch(page)).save, 'downloading');
      const [saved] = await downloads.finished(1);
      assert.equal(saved.name, expected.destination);
      assert.ok(saved.bytes.equals(expected.bytes), 'the downloaded copy differs from bramblet-patch\'s');
    } finally {
      await page.close();
      fs.rmSync(downloadDir, {recursive: true, force: true});
    }
  });

  test('a dump removed after it was chosen gives an error line and no copy', async () => {
    const dump = web.makeDump(dir, 'removed.bin', ['--offset', '8192', '--size', '1M']);
    const page = await web.openPage(launched.browser, {before: saveDialogClosedOnce});
    try {
      await web.chooseDump(page, dump);
      fs.rmSync(dump);
      const patched = await web.patch(page);
      assert.equal(patched.conclusion, '-1');
      assert.equal(patched.save, 'none');
      const lines = await web.logLines(page);
      assert.deepEqual(lines.slice(0, -1), ['Searching for a known pattern of 32 bytes...']);
      assert.match(lines.at(-1), /^Error: removed\.bin: read failed: .+/);
      assert.equal(await page.$eval('#status-log li:last-child', (item) => item.className), 'error');
      assert.equal(await page.$eval('#patch', (button) => button.disabled), false);
      assert.deepEqual(await page.evaluate(() => window.savedCopies), []);

      // The engine goes on: the next dump patches.
      const next = web.makeDump(dir, 'next.bin', ['--offset', '8192', '--size', '1M']);
      await web.chooseDump(page, next);
      assert.equal((await web.patch(page)).conclusion, '0');
    } finally {
      await page.close();
    }
  });

  test('the same dump chosen again after a patch can be patched again', async () => {
    const dump = web.makeDump(dir, 'again.bin', ['--offset', '8192', '--size', '1M']);
    const page = await web.openPage(launched.browser, {before: () => {
      Object.defineProperty(window, 'showSaveFilePicker', {value: undefined});
    }});
    try {
      await web.chooseDump(page, dump);
      assert.equal((await web.patch(page)).conclusion, '0');
      assert.equal(await page.$eval('#patch', (button) => button.disabled), true);
      assert.equal((await web.chooseDump(page, dump)).kind, 'check');
      assert.equal(await page.$eval('#patch', (button) => button.disabled), false);
      assert.equal((await web.patch(page)).conclusion, '0');
    } finally {
      await page.close();
    }
  });

  test('a drop of one dump chooses it; a drop of two files or of text does nothing', async () => {
    const dump = web.makeDump(dir, 'dropped.bin', ['--offset', '8192', '--size', '64K']);
    const bytes = fs.readFileSync(dump).toString('base64');
    const page = await web.openPage(launched.browser);
    try {
      const drop = (fileCount, withText) => page.evaluate((data, count, text) => {
        const transfer = new DataTransfer();
        const content = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
        for (let i = 0; i < count; ++i) transfer.items.add(new File([content], i === 0 ? 'dropped.bin' : `other${i}.bin`));
        if (text) transfer.items.add('http://example.org/camera.bin', 'text/uri-list');
        const target = document.querySelector('#status-log');
        const over = new DragEvent('dragover', {bubbles: true, cancelable: true, dataTransfer: transfer});
        target.dispatchEvent(over);
        // The page marks a drag it would take (a synthetic drag keeps no drop effect).
        const accepted = document.body.classList.contains('dragging');
        target.dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: transfer}));
        return {accepted};
      }, bytes, fileCount, withText);

      assert.equal((await drop(2, false)).accepted, false);
      assert.equal((await drop(0, true)).accepted, false);
      assert.equal((await drop(1, true)).accepted, false);
      assert.equal(await page.$eval('#source-name', (name) => name.textContent), 'No dump chosen');
      assert.equal(await web.currentRun(page), 0);

      const previous = await web.currentRun(page);
      assert.equal((await drop(1, false)).accepted, true);
      const checked = await web.waitForRunAfter(page, previous);
      assert.equal(checked.kind, 'check');
      assert.equal(await page.$eval('#source-name', (name) => name.textContent), 'dropped.bin (65,536 bytes)');
      assert.deepEqual(await web.logLines(page), web.patchWithProgram(dump, false).checkLines);
    } finally {
      await page.close();
    }
  });
});
