// The page's worker (web/page/worker.js) replaces two internals of the
// emscripten runtime, not its public API: WORKERFS.stream_ops.read (the dump
// read in large slices, with progress) and MEMFS.createNode (the copy made of
// pieces). This runs the built engine and the real worker script in node,
// with the browser's worker globals stood in for, and fails when Debian's
// emscripten no longer takes those replacements: a read that does not pass
// through the replaced function, or a copy that is not made of pieces, or a
// copy whose bytes differ from bramblet-patch's.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');
const {execFileSync} = require('node:child_process');

// The engine as built (the tests are configured only with the page).
const engineJs = process.env.BRAMBLET_WEB_ENGINE_JS;
const engineWasm = engineJs.replace(/\.js$/, '.wasm');
const workerJs = path.join(process.env.BRAMBLET_SOURCE_DIR, 'web/page/worker.js');
// The engine's numbers, which the page builder puts in front of the worker.
const constantsJs = process.env.BRAMBLET_WEB_CONSTANTS_JS;

// A File whose bytes FileReaderSync's stand-in can hand out at once.
class HeldFile extends Blob {
  constructor(bytes, name) {
    super([bytes]);
    this.bytes = bytes;
    this.name = name;
    this.lastModified = 0;
  }
  slice(start, end) {
    return new HeldFile(this.bytes.subarray(start, end), this.name);
  }
}

// The worker in a context of its own: the engine's script, the engine's
// numbers and worker.js, as the page puts them together, with what a browser's worker gives them.
function startWorker() {
  const messages = [];
  const slices = [];
  let clock = 0;
  const context = {
    Blob, WebAssembly, TextDecoder, TextEncoder, URL, console, setTimeout, clearTimeout, crypto,
    performance: {now: () => (clock += 1000)},  // every read is due a progress message
    importScripts() {},
    location: {href: 'file:///worker.js'},
    FileReaderSync: class {
      readAsArrayBuffer(blob) {
        slices.push(blob.size);
        return blob.bytes.slice().buffer;
      }
    },
  };
  context.self = context;
  context.postMessage = (message) => messages.push(message);
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(engineJs, 'utf8'), context, {filename: engineJs});
  vm.runInContext(fs.readFileSync(constantsJs, 'utf8'), context, {filename: constantsJs});
  vm.runInContext(fs.readFileSync(workerJs, 'utf8'), context, {filename: workerJs});
  const send = async (message) => {
    const from = messages.length;
    context.self.onmessage({data: message});
    for (let i = 0; i < 1000 && !messages.slice(from).some((m) => ['ready', 'failed', 'done'].includes(m.type)); ++i) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    return messages.slice(from);
  };
  return {send, slices};
}

test('the worker\'s replacements of emscripten internals take effect', async (t) => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bramblet-internals-'));
  t.after(() => fs.rmSync(scratch, {recursive: true, force: true}));
  const dump = path.join(scratch, 'camera.bin');
  execFileSync(process.env.BRAMBLET_MAKE_DUMP, ['--offset', '300000', '--size', '4M', dump]);
  execFileSync(process.env.BRAMBLET_PATCH_PROGRAM, [dump], {cwd: scratch, stdio: 'ignore'});
  const expected = fs.readFileSync(`${dump}.new`);

  const worker = startWorker();
  const started = await worker.send({type: 'start', wasm: fs.readFileSync(engineWasm)});
  assert.deepStrictEqual(started.map((m) => m.type), ['ready'], JSON.stringify(started));

  const file = new HeldFile(new Uint8Array(fs.readFileSync(dump)), 'camera.bin');
  const answer = await worker.send({type: 'run', id: 1, check: false, multipleFonts: false, file});
  const done = answer.find((m) => m.type === 'done');
  assert.ok(done, JSON.stringify(answer.map((m) => m.type)));
  assert.strictEqual(done.conclusion, 0, JSON.stringify(answer.filter((m) => m.type !== 'progress')));

  // WORKERFS.stream_ops.read: its progress messages, and slices longer than
  // the engine's 1 MiB reads (emscripten's own read takes what is asked).
  assert.ok(answer.some((m) => m.type === 'progress'), 'no progress: WORKERFS.stream_ops.read was not the one called');
  assert.ok(worker.slices.length > 0 && worker.slices.every((size) => size > (1 << 20) || size === file.size),
    `slices read: ${worker.slices}`);
  // MEMFS.createNode: the copy is made of pieces, the same bytes as bramblet-patch's copy.
  assert.ok(done.output instanceof Blob, JSON.stringify(done));
  const output = Buffer.from(await done.output.arrayBuffer());
  assert.strictEqual(output.length, expected.length, 'the copy is not made of pieces: MEMFS.createNode was not the one called');
  assert.ok(output.equals(expected), 'the copy differs from bramblet-patch\'s');
});
