// What the page tests share: Debian's chromium started headless by
// puppeteer-core (no browser is downloaded), the page opened from disk or
// from a server on the loopback, dumps made by bramblet-make-dump, and
// bramblet-patch run on the same dumps for the expected lines and bytes.
'use strict';
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const puppeteer = require('puppeteer-core');

const kChromium = process.env.BRAMBLET_CHROMIUM || '/usr/bin/chromium';
const kPage = process.env.BRAMBLET_WEB_PAGE;
const kPatchProgram = process.env.BRAMBLET_PATCH_PROGRAM;
const kMakeDump = process.env.BRAMBLET_MAKE_DUMP;
const kOutputDir = process.env.BRAMBLET_TEST_OUTPUT || os.tmpdir();
const kTimeout = 60000;

function scratchDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `bramblet-web-${prefix}-`));
}

// The only way out of the browser: a server on the loopback that records
// every request, whether made to it as a server or as a proxy (absolute
// address, CONNECT), serves the page at /bramblet.html and refuses all else.
// The browser's own services (updates, time, accounts) are refused here too,
// so nothing leaves the machine.
function startRecorder() {
  const requests = [];
  const server = http.createServer((request, response) => {
    const address = request.url.startsWith('/') ? `http://${request.headers.host}${request.url}` : request.url;
    requests.push(`${request.method} ${address}`);
    if (new URL(address).host === `127.0.0.1:${server.address().port}` && new URL(address).pathname === '/bramblet.html') {
      response.writeHead(200, {'Content-Type': 'text/html; charset=utf-8'});
      response.end(fs.readFileSync(kPage));
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  server.on('connect', (request, socket) => {
    requests.push(`CONNECT ${request.url}`);
    socket.destroy();
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () =>
    resolve({server, requests, origin: `http://127.0.0.1:${server.address().port}`})));
}

// A browser of its own: a new empty profile, as little as possible fetched in
// the background, and every request through the recorder.
// Returns {browser, profile, recorder, downloadSession}.
async function launchBrowser() {
  const profile = scratchDir('profile');
  const recorder = await startRecorder();
  const browser = await puppeteer.launch({
    executablePath: kChromium,
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-default-apps', `--proxy-server=${recorder.origin}`, '--proxy-bypass-list=<-loopback>'],
  });
  // Downloads go into the profile, which closeBrowser removes, never into the
  // user's own downloads folder (a test's allowDownloads picks a folder of its
  // own). The browser keeps this only while the session that set it stays open.
  const downloadSession = await browser.target().createCDPSession();
  await downloadSession.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: path.join(profile, 'downloads')});
  return {browser, profile, recorder, downloadSession};
}

// Closes the browser and removes its profile.
async function closeBrowser(launched) {
  if (!launched) return;
  await launched.browser.close();
  launched.recorder.server.close();
  fs.rmSync(launched.profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 100});
}

const pageUrl = () => pathToFileURL(kPage).href;

// Opens the page and waits for its engine. `before` runs in the page before
// its own script (to stand in for the save dialog, say).
// `requests`, when given, collects the address of every request the page and
// its worker make.
async function openPage(browser, {url = pageUrl(), before, viewport = {width: 1024, height: 900}, requests} = {}) {
  const page = await browser.newPage();
  if (requests) page.on('request', (request) => requests.push(request.url()));
  page.setDefaultTimeout(kTimeout);
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.problems = problems;
  await page.setViewport(viewport);
  if (before) await page.evaluateOnNewDocument(before);
  await page.goto(url);
  await waitInPage(page, 'the engine neither started nor failed', () => document.documentElement.dataset.engine);
  const engine = await page.evaluate(() => document.documentElement.dataset.engine);
  if (engine !== 'ready') throw new Error(`the engine did not start: ${await logLines(page)}`);
  return page;
}

// The browser's own download, into `dir`; resolves with the suggested name
// once the file is complete.
async function allowDownloads(browser, dir) {
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', {behavior: 'allowAndName', downloadPath: dir, eventsEnabled: true});
  const downloads = [];
  session.on('Browser.downloadWillBegin', (event) => downloads.push({...event, done: false}));
  session.on('Browser.downloadProgress', (event) => {
    const download = downloads.find((d) => d.guid === event.guid);
    if (download && event.state === 'completed') download.done = true;
  });
  return {
    downloads,
    async finished(count) {
      const deadline = Date.now() + kTimeout;
      while (!(downloads.length >= count && downloads.every((d) => d.done))) {
        if (Date.now() > deadline) throw new Error('the download did not finish');
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      return downloads.map((d) => ({name: d.suggestedFilename, bytes: fs.readFileSync(path.join(dir, d.guid))}));
    },
  };
}

const currentRun = (page) => page.evaluate(() => Number(document.documentElement.dataset.run || 0));

// What the page shows, for a failure message: its state, whether "Patch!"
// is enabled and whether a run is going on, and the status log.
async function pageState(page) {
  try {
    return JSON.stringify(await page.evaluate(() => ({
      ...document.documentElement.dataset,
      patchDisabled: document.getElementById('patch').disabled,
      running: document.getElementById('status-log').getAttribute('aria-busy') === 'true',
      focus: document.activeElement.id || document.activeElement.tagName,
      log: [...document.querySelectorAll('#status-log li')].map((item) => item.textContent),
      note: document.getElementById('save-note').textContent,
    })));
  } catch (error) {
    return `(unreadable: ${error.message})`;
  }
}

// page.waitForFunction, failing with what was awaited and what the page shows.
async function waitInPage(page, what, predicate, ...args) {
  try {
    return await page.waitForFunction(predicate, {}, ...args);
  } catch (error) {
    throw new Error(`${what}: ${error.message}; the page: ${await pageState(page)}; its problems: ${JSON.stringify(page.problems)}`);
  }
}

// Waits for the first run after run `previous` to end, and returns its kind.
async function waitForRunAfter(page, previous) {
  await waitInPage(page, `no run ended after run ${previous}`,
    (n) => Number(document.documentElement.dataset.run || 0) > n, previous);
  return page.evaluate(() => ({...document.documentElement.dataset}));
}

async function chooseDump(page, file) {
  const previous = await currentRun(page);
  const input = await page.$('#source');
  await input.uploadFile(file);
  return waitForRunAfter(page, previous);
}

async function setMultipleFonts(page, on) {
  if ((await page.$eval('#multiple', (box) => box.checked)) === on) return null;
  const previous = await currentRun(page);
  await page.click('#multiple');
  return waitForRunAfter(page, previous);
}

// Clicks "Patch!" and waits until the page has done what it does with the copy.
// The page checks a dump when it is chosen and keeps "Patch!" disabled while
// that check runs and after one that found nothing to patch, and a click on
// a disabled button does nothing: so this waits until no run is going on and
// fails at once, saying why, when "Patch!" is disabled then.
async function patch(page) {
  await waitInPage(page, 'a run did not end', () => document.getElementById('status-log').getAttribute('aria-busy') !== 'true');
  if (await page.$eval('#patch', (button) => button.disabled)) {
    throw new Error(`"Patch!" is disabled, so it cannot be pressed; the page: ${await pageState(page)}`);
  }
  const previous = await currentRun(page);
  await page.click('#patch');
  await waitForRunAfter(page, previous);
  await waitInPage(page, 'the page did nothing with the copy', () => document.documentElement.dataset.save);
  return page.evaluate(() => ({...document.documentElement.dataset}));
}

// The status log: the engine's lines, and the errors marked as such.
function logLines(page) {
  return page.$$eval('#status-log li', (items) => items.map((item) => item.textContent));
}

function runProgram(program, args, cwd) {
  const result = spawnSync(program, args, {cwd, encoding: 'utf8'});
  if (result.error) throw result.error;
  return {status: result.status, stdout: result.stdout, stderr: result.stderr};
}

const lines = (text) => text.split('\n').filter((line, index, all) => index < all.length - 1 || line !== '');

function makeDump(dir, name, args) {
  const result = runProgram(kMakeDump, [...args, name], dir);
  if (result.status !== 0) throw new Error(`bramblet-make-dump ${args.join(' ')}: ${result.stderr}`);
  return path.join(dir, name);
}

// What bramblet-patch says and writes for `file`, with the default destination.
// bramblet-patch names its option where the page names its check box.
function inPageWords(line) {
  return line.replace(/: run with -m$/, ': tick Patch Multiple Fonts')
    .replace(/: run without -m$/, ': untick Patch Multiple Fonts');
}

// What bramblet-patch says of a dump, in the page's words: its check's lines,
// and its run's lines followed by its hints, which it writes on standard error.
function patchWithProgram(file, multipleFonts) {
  const dir = path.dirname(file);
  const name = path.basename(file);
  const mode = multipleFonts ? ['-m'] : [];
  const check = runProgram(kPatchProgram, ['--check', ...mode, name], dir);
  const before = new Set(fs.readdirSync(dir));
  const run = runProgram(kPatchProgram, [...mode, name], dir);
  const written = fs.readdirSync(dir).filter((entry) => !before.has(entry));
  const destination = written.length === 1 ? written[0] : null;
  const result = {
    checkLines: lines(check.stdout).map(inPageWords),
    checkStatus: check.status,
    lines: [...lines(run.stdout), ...lines(run.stderr).map((hint) => inPageWords(hint.replace(/^bramblet-patch: /, 'Hint: ')))],
    status: run.status,
    destination,
    bytes: destination ? fs.readFileSync(path.join(dir, destination)) : null,
  };
  if (destination) fs.rmSync(path.join(dir, destination));
  return result;
}

function screenshotPath(name) {
  fs.mkdirSync(kOutputDir, {recursive: true});
  return path.join(kOutputDir, name);
}

module.exports = {
  kPage,
  allowDownloads,
  chooseDump,
  closeBrowser,
  currentRun,
  launchBrowser,
  logLines,
  makeDump,
  pageState,
  openPage,
  pageUrl,
  patch,
  patchWithProgram,
  runProgram,
  scratchDir,
  screenshotPath,
  setMultipleFonts,
  waitForRunAfter,
  waitInPage,
};
