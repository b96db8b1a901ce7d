// Benchmark of the web page against bramblet-patch, on the same dumps: the
// time from "Patch!" to the patched copy in the page (headless chromium, the
// page opened from disk), the time of a whole bramblet-patch process, their
// ratio, and the peak resident memory of all the browser's processes during
// the runs (and its rise over the page waiting with the dump chosen). Not a
// test; no request leaves the browser (its proxy is a closed port).
//
//   NODE_PATH=web/node_modules node bench/web_page.js [BUILD_DIR]
//   BENCH_RUNS (default 5), BENCH_SIZES (default "16M 256M"), BENCH_DIR (default /tmp)
'use strict';
const {execFileSync, spawnSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {pathToFileURL} = require('node:url');
const puppeteer = require('puppeteer-core');

const build = path.resolve(process.argv[2] || 'build');
const runs = Number(process.env.BENCH_RUNS || 5);
const sizes = (process.env.BENCH_SIZES || '16M 256M').split(/\s+/).filter(Boolean);
const patchProgram = path.join(build, 'cli/bramblet-patch');
const makeDump = path.join(build, 'tools/bramblet-make-dump');
const page = path.join(build, 'web/bramblet.html');
const scratch = fs.mkdtempSync(path.join(process.env.BENCH_DIR || os.tmpdir(), 'bramblet-web-bench-'));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const bytesOf = (size) => Number(size.slice(0, -1)) * {K: 1 << 10, M: 1 << 20, G: 1 << 30}[size.at(-1)];

// The resident memory of a process and all its descendants, in KiB.
function treeRss(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  const pending = [pid];
  while (pending.length) {
    const current = pending.pop();
    try {
      const status = fs.readFileSync(`/proc/${current}/status`, 'utf8');
      total += Number((/VmRSS:\s+(\d+)/.exec(status) || [0, 0])[1]);
    } catch {
      // gone meanwhile
    }
    pending.push(...(children.get(current) || []));
  }
  return total;
}

async function main() {
  const profile = fs.mkdtempSync(path.join(scratch, 'profile-'));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile,
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--proxy-server=http://127.0.0.1:9', '--proxy-bypass-list=<-loopback>'],
  });
  const browserPid = browser.process().pid;
  console.log('| dump | mode | font | bramblet-patch (median s) | page (median s) | page / native | browser peak RSS during a run | its rise over the idle page |');
  console.log('| ---: | --- | --- | ---: | ---: | ---: | ---: | ---: |');
  for (const size of sizes) {
    for (const [multiple, near] of [[false, 'start'], [false, 'end'], [true, 'start'], [true, 'end']]) {
      const dump = path.join(scratch, `sample-${size}.bin`);
      // The font at 64 KiB, or 512 KiB before the end, where the whole dump is searched.
      const offset = near === 'start' ? 1 << 16 : bytesOf(size) - (1 << 19);
      execFileSync(makeDump, ['--force', ...(multiple ? ['-m'] : []), '--offset', String(offset), '--size', size, dump]);
      const destination = `${dump}.new`;
      const native = [];
      for (let i = 0; i < runs; ++i) {
        fs.rmSync(destination, {force: true});
        const start = process.hrtime.bigint();
        const result = spawnSync(patchProgram, [...(multiple ? ['-m'] : []), dump, destination]);
        native.push(Number(process.hrtime.bigint() - start) / 1e9);
        if (result.status !== 0) throw new Error(`bramblet-patch: ${result.stdout}`);
      }
      fs.rmSync(destination, {force: true});

      const tab = await browser.newPage();
      // The copy is kept in the page: saving it is not part of the time.
      await tab.evaluateOnNewDocument(() => {
        window.showSaveFilePicker = async () => ({name: 'x', createWritable: async () => ({write: async () => {}, close: async () => {}})});
      });
      await tab.goto(pathToFileURL(page).href);
      await tab.waitForFunction(() => document.documentElement.dataset.engine === 'ready');
      if (multiple) await tab.click('#multiple');
      // Each run starts from a new choice of the dump, as a user's would, and its check.
      const choose = async () => {
        const before = await tab.evaluate(() => Number(document.documentElement.dataset.run || 0));
        await (await tab.$('#source')).uploadFile(dump);
        await tab.waitForFunction((n) => Number(document.documentElement.dataset.run || 0) > n &&
          document.documentElement.dataset.kind === 'check', {}, before);
      };
      await choose();
      const idle = treeRss(browserPid);
      let peak = idle;
      const sampler = setInterval(() => {
        peak = Math.max(peak, treeRss(browserPid));
      }, 25);
      const times = [];
      for (let i = 0; i < runs; ++i) {
        if (i > 0) await choose();
        const seconds = await tab.evaluate(() => new Promise((resolve) => {
          const before = Number(document.documentElement.dataset.run);
          const start = performance.now();
          const watch = new MutationObserver(() => {
            if (Number(document.documentElement.dataset.run) > before) {
              watch.disconnect();
              resolve((performance.now() - start) / 1000);
            }
          });
          watch.observe(document.documentElement, {attributes: true});
          document.getElementById('patch').click();
        }));
        const verdict = await tab.$eval('#status-log li:last-child', (item) => item.textContent);
        if (verdict !== 'Data successfully patched!') throw new Error(`the page said: ${verdict}`);
        times.push(seconds);
        await tab.waitForFunction(() => document.documentElement.dataset.save);
      }
      clearInterval(sampler);
      await tab.close();
      fs.rmSync(dump);
      const ratio = median(times) / median(native);
      console.log(`| ${size}iB | ${multiple ? 'multiple' : 'single'} | near the ${near} | ${median(native).toFixed(3)} | ` +
        `${median(times).toFixed(3)} | ${ratio.toFixed(2)}× | ${Math.round(peak / 1024)} MiB | ${Math.round((peak - idle) / 1024)} MiB |`);
    }
  }
  await browser.close();
  fs.rmSync(scratch, {recursive: true, force: true});
}

main().catch((error) => {
  console.error(error);
  fs.rmSync(scratch, {recursive: true, force: true});
  process.exit(1);
});
