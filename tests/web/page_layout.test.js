// How the page looks and is used: rendered after a patch at 360 px (a phone)
// and at 1280 px, in the light and the dark colour scheme, with nothing cut
// off, overlapping or wider than the screen (the screenshots are written to
// the build folder); used with the keyboard alone; named for screen readers;
// and with the window's texts.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {after, before, describe, test} = require('node:test');
const web = require('./support.js');

const sourceDir = process.env.BRAMBLET_SOURCE_DIR;

// What a user could find wrong at a glance, measured in the page.
function layoutProblems() {
  const problems = [];
  const width = document.documentElement.clientWidth;
  if (document.documentElement.scrollWidth > width) problems.push(`the page is ${document.documentElement.scrollWidth} px wide on a ${width} px screen`);
  const visible = (element) => {
    const box = element.getBoundingClientRect();
    return box.width > 1 && box.height > 1 && getComputedStyle(element).visibility !== 'hidden';
  };
  const texts = [...document.querySelectorAll('h1, h2, p, label, li, button, a, output, .file-name, #progress-text')].filter(visible);
  for (const element of texts) {
    const box = element.getBoundingClientRect();
    if (box.left < 0 || box.right > width + 0.5) problems.push(`${element.id || element.tagName} reaches past the screen`);
    if ((element.scrollWidth > element.clientWidth + 1 || element.scrollHeight > element.clientHeight + 1) &&
        getComputedStyle(element).overflow !== 'visible') {
      problems.push(`${element.id || element.tagName} "${element.textContent.slice(0, 30)}" is cut off`);
    }
  }
  // Controls and their labels must not overlap one another.
  const controls = [...document.querySelectorAll('label, button, #destination, #multiple, .file-name, #status-log, .note, .hint')]
    .filter(visible);
  for (let i = 0; i < controls.length; ++i) {
    for (let j = i + 1; j < controls.length; ++j) {
      const a = controls[i].getBoundingClientRect();
      const b = controls[j].getBoundingClientRect();
      const overlap = Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;
      if (overlap && !controls[i].contains(controls[j]) && !controls[j].contains(controls[i])) {
        problems.push(`${controls[i].id || controls[i].textContent.slice(0, 20)} overlaps ${controls[j].id || controls[j].textContent.slice(0, 20)}`);
      }
    }
  }
  return problems;
}

describe('the page as people see and use it', () => {
  let launched;
  let dir;
  let dump;

  before(async () => {
    launched = await web.launchBrowser();
    dir = web.scratchDir('layout');
    // A long name, as cameras and programmers write them, must wrap rather than widen the page.
    dump = web.makeDump(dir, 'SPI_FLASH_W25Q64_keychain_camera_read_2.bin', ['--offset', '300000', '--size', '2M', '--no-trailer']);
  });
  after(async () => {
    await web.closeBrowser(launched);
    fs.rmSync(dir, {recursive: true, force: true});
  });

  for (const [width, height] of [[360, 780], [1280, 900]]) {
    for (const scheme of ['light', 'dark']) {
      test(`at ${width} px in the ${scheme} scheme nothing is cut off or overlaps`, async () => {
        const page = await web.openPage(launched.browser, {viewport: {width, height}, before: () => {
          Object.defineProperty(window, 'showSaveFilePicker', {value: undefined});
        }});
        try {
          await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
          await web.chooseDump(page, dump);
          await web.patch(page);
          const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
          const [r, g, b] = background.match(/\d+/g).map(Number);
          assert.equal(r + g + b < 3 * 128, scheme === 'dark', `background ${background} in the ${scheme} scheme`);
          assert.deepEqual(await page.evaluate(layoutProblems), []);
          await page.screenshot({path: web.screenshotPath(`page-${width}-${scheme}.png`), fullPage: true});
          assert.deepEqual(page.problems, []);
        } finally {
          await page.close();
        }
      });
    }
  }

  test('works with the keyboard alone', async () => {
    const page = await web.openPage(launched.browser, {before: () => {
      Object.defineProperty(window, 'showSaveFilePicker', {value: undefined});
    }});
    try {
      const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
      const order = [];
      for (let i = 0; i < 4; ++i) {
        await page.keyboard.press('Tab');
        order.push(await focused());
      }
      // The article link, the dump, the check box, and the status log: "Patch!" waits for a dump.
      assert.deepEqual(order, ['A', 'source', 'multiple', 'status-log']);

      // Space on the focused chooser opens the browser's file chooser. The
      // page's DevTools agent takes the chooser only once it has been told to,
      // and that order travels apart from the keys': a round trip to the page
      // after it ensures the agent has it before Space, else the chooser goes
      // to the browser, which cancels it headless, and nothing comes.
      await page.focus('#source');
      const opened = page.waitForFileChooser();
      await page.evaluate(() => true);
      await page.keyboard.press('Space');
      const chooser = await opened.catch(async (error) => {
        throw new Error(`Space on the dump chooser opened no file chooser: ${error.message}; the page: ${await web.pageState(page)}`);
      });
      const previous = await web.currentRun(page);
      await chooser.accept([dump]);
      await web.waitForRunAfter(page, previous);

      await page.focus('#multiple');
      let before = await web.currentRun(page);
      await page.keyboard.press('Space');
      assert.equal((await web.waitForRunAfter(page, before)).kind, 'check');
      assert.equal(await page.$eval('#multiple', (box) => box.checked), true);
      await page.keyboard.press('Space');
      await web.waitForRunAfter(page, before + 1);

      await page.keyboard.press('Tab');
      assert.equal(await focused(), 'patch');
      before = await web.currentRun(page);
      await page.keyboard.press('Enter');
      const done = await web.waitForRunAfter(page, before);
      assert.equal(done.kind, 'patch');
      await web.waitInPage(page, 'the copy was not downloaded', () => document.documentElement.dataset.save === 'downloading');
      // "Patch!" is done with this dump: the focus moves on to the status log.
      assert.equal(await focused(), 'status-log');
      assert.deepEqual(page.problems, []);
    } finally {
      await page.close();
    }
  });

  test('names every control for screen readers', async () => {
    const page = await web.openPage(launched.browser);
    try {
      const tree = await page.accessibility.snapshot({interestingOnly: false});
      const nodes = [];
      const walk = (node) => {
        nodes.push(node);
        for (const child of node.children || []) walk(child);
      };
      walk(tree);
      const named = (role, pattern) => nodes.some((node) => node.role === role && pattern.test(node.name || ''));
      assert.ok(named('button', /^Source File Name/), 'the dump chooser has no name');
      assert.ok(named('status', /^Destination File Name$/), 'the destination has no name');
      assert.ok(named('checkbox', /^Patch Multiple Fonts/), 'the check box has no name');
      assert.ok(named('button', /^Patch!$/), '"Patch!" has no name');
      assert.ok(named('log', /^Status:$/), 'the status log has no name');
      assert.ok(named('heading', /^The Kestrune Patcher/), 'the page has no heading');
      const description = await page.$eval('#multiple', (box) => document.getElementById(box.getAttribute('aria-describedby')).textContent);
      assert.match(description, /^Background color of photos/);
    } finally {
      await page.close();
    }
  });

  test('shows the window\'s texts', async () => {
    const page = await web.openPage(launched.browser);
    try {
      const shown = await page.evaluate(() => ({
        caption: document.title,
        title: document.querySelector('h1').textContent,
        checkBox: document.querySelector('label[for=multiple]').textContent,
        note: document.querySelector('#multiple-note').textContent,
        status: document.querySelector('#status-label').textContent,
        patch: document.querySelector('#patch').textContent,
        paragraphs: [...document.querySelectorAll('.about p')].map((p) => p.textContent),
        privacy: document.querySelector('#privacy').textContent,
      }));
      // The resource script holds them as quoted strings.
      const script = fs.readFileSync(path.join(sourceDir, 'app/Bramblet.rc'), 'utf8');
      for (const text of [shown.caption, shown.title, shown.checkBox, shown.note, shown.status, shown.patch]) {
        assert.ok(text.length > 0 && script.includes(`"${text}"`), `"${text}" is not a text of the window`);
      }
      // Its string table holds the thanks line and the description, which the dialog sets.
      const strings = script.replace(/\\n/g, '\n');
      const [thanks, link, description] = shown.paragraphs;
      assert.ok(strings.includes(`IDS_THANKS              "${thanks}"`), 'the thanks line differs from the window\'s');
      assert.ok(strings.includes(`IDS_DESCRIPTION         "${description}"`), 'the description differs from the window\'s');
      assert.match(link, /^http:\/\/.+\/2010\/02\/tear-down-and-hacking-around-gumpack-camera\/$/);
      // One sentence that the dump stays here.
      assert.match(shown.privacy, /^Your dump never leaves this computer[^.]*\.$/);
    } finally {
      await page.close();
    }
  });
});
