// Runs one page test file with node's test runner, or reports it skipped
// (exit 77) when what it needs is not here: the page, Debian's chromium, or
// puppeteer-core (`npm ci` in web/).
'use strict';
const {spawnSync} = require('node:child_process');
const fs = require('node:fs');

function skip(reason) {
  console.log(`SKIPPED: ${reason}`);
  process.exit(77);
}

const chromium = process.env.BRAMBLET_CHROMIUM || '/usr/bin/chromium';
if (!fs.existsSync(chromium)) skip(`no ${chromium} (apt-get install chromium)`);
try {
  require.resolve('puppeteer-core');
} catch {
  skip('no puppeteer-core: run `npm ci` in web/');
}
if (!fs.existsSync(process.env.BRAMBLET_WEB_PAGE || '')) skip(`no page at ${process.env.BRAMBLET_WEB_PAGE}`);

const result = spawnSync(process.execPath, ['--test', '--test-reporter=spec', process.argv[2]], {stdio: 'inherit'});
process.exit(result.status ?? 1);
