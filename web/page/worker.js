// The page's worker: runs the patch engine (createBrambletEngine, the
// emscripten module put in front of this script) away from the page, so the
// page stays responsive while a large dump is read.
//
// Messages from the page:
//   {type: 'start', wasm}                        the engine's WebAssembly bytes
//   {type: 'run', id, check, multipleFonts, file} a patch run or a check of a File
// Messages to the page:
//   {type: 'ready'} or {type: 'failed', text}
//   {type: 'line', id, text}                      a status line, as it is listed
//   {type: 'error', id, text}                     an error that left the run
//   {type: 'progress', id, done, total}           bytes of the dump read in this pass
//   {type: 'done', id, conclusion, destination, output}
//     conclusion: -1 an error left the run, 0 no verdict, 1 success, 2 a manual check advised;
//     destination: the default destination name; output: the patched dump (Blob) after a verdict.
'use strict';

const kProgressInterval = 100;  // ms between two progress messages
// The dump is lent to the engine read-only (WORKERFS, which reads slices of
// the File with FileReaderSync); the destination is made in memory (MEMFS).
const kDumpFolder = '/dump';
const kWorkFolder = '/work';

let wasmBinary = null;
let engine = null;
let currentRun = null;  // {id, expectedSize, lastProgress}

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

async function startEngine() {
  engine = await createBrambletEngine({
    wasmBinary,
    print: () => {},
    printErr: () => {},
    onStatusLine: (text) => post({type: 'line', id: currentRun.id, text}),
    onFileError: (text) => post({type: 'error', id: currentRun.id, text}),
  });
  const {MEMFS, WORKERFS} = engine.FS.filesystems;
  const readErrorNumber = engine._bramblet_read_error_number();

  // Reads report progress; a File that the browser cannot read any more
  // (moved, changed or removed since it was chosen) fails the read as a
  // disk would, so the engine reports it and closes its files.
  const read = WORKERFS.stream_ops.read;
  WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    let count;
    try {
      count = read.call(this, stream, buffer, offset, length, position);
    } catch (error) {
      if (error instanceof engine.FS.ErrnoError) throw error;
      throw new engine.FS.ErrnoError(readErrorNumber);
    }
    reportProgress(position + count, stream.node.size);
    return count;
  };

  // The destination is as long as the source: it gets its whole memory at
  // its first write rather than growing by steps, each a copy.
  const expand = MEMFS.expandFileStorage;
  MEMFS.expandFileStorage = function (node, capacity) {
    const wanted = currentRun ? Math.max(capacity, currentRun.expectedSize) : capacity;
    return expand.call(this, node, wanted);
  };
}

function reportProgress(done, total) {
  const now = performance.now();
  if (now - currentRun.lastProgress < kProgressInterval) return;
  currentRun.lastProgress = now;
  post({type: 'progress', id: currentRun.id, done, total});
}

// Calls `use` with `text` as a C string in the engine's memory.
function withCString(text, use) {
  const size = engine.lengthBytesUTF8(text) + 1;
  const pointer = engine._malloc(size);
  try {
    engine.stringToUTF8(text, pointer, size);
    return use(pointer);
  } finally {
    engine._free(pointer);
  }
}

function defaultDestination(source) {
  return withCString(source, (pointer) => engine.UTF8ToString(engine._bramblet_default_destination(pointer)));
}

// The destination's bytes, read out of memory before the folder is removed.
function takeOutput(path) {
  const node = engine.FS.lookupPath(path).node;
  const bytes = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
  return new Blob([bytes], {type: 'application/octet-stream'});
}

// The work folder holds the dump under its own name (a link into the
// read-only folder) and the destination, so that every line names the files
// as the user knows them.
function mountDump(file) {
  const FS = engine.FS;
  FS.mkdir(kDumpFolder);
  FS.mount(engine.FS.filesystems.WORKERFS, {files: [file]}, kDumpFolder);
  FS.mkdir(kWorkFolder);
  FS.symlink(`${kDumpFolder}/${file.name}`, `${kWorkFolder}/${file.name}`);
  FS.chdir(kWorkFolder);
}

function unmountDump() {
  const FS = engine.FS;
  FS.chdir('/');
  if (FS.analyzePath(kWorkFolder).exists) {
    for (const name of FS.readdir(kWorkFolder)) {
      if (name !== '.' && name !== '..') FS.unlink(`${kWorkFolder}/${name}`);
    }
    FS.rmdir(kWorkFolder);
  }
  if (FS.analyzePath(kDumpFolder).exists) {
    FS.unmount(kDumpFolder);
    FS.rmdir(kDumpFolder);
  }
}

function run({id, check, multipleFonts, file}) {
  const destination = defaultDestination(file.name);
  currentRun = {id, expectedSize: check ? 0 : file.size, lastProgress: performance.now()};
  let conclusion = -1;
  let output = null;
  try {
    mountDump(file);
    conclusion = withCString(file.name, (source) => withCString(destination, (target) =>
      engine._bramblet_run(check ? 1 : 0, multipleFonts ? 1 : 0, source, target)));
    // Only a verdict gives something to save: a run without one has produced nothing to flash.
    if (!check && conclusion > 0) output = takeOutput(`${kWorkFolder}/${destination}`);
  } catch (error) {
    // Not an error of the file layer (the engine reports those): the browser
    // refused memory, say. The module may be half way through a call, so it
    // is started anew for the next run.
    post({type: 'error', id, text: `${file.name}: ${error && error.message ? error.message : error}`});
    conclusion = -1;
    output = null;
    engine = null;
  } finally {
    if (engine) unmountDump();
    currentRun = null;
  }
  post({type: 'done', id, conclusion, destination, output});
}

let queue = Promise.resolve();
self.onmessage = (event) => {
  const message = event.data;
  queue = queue.then(async () => {
    if (message.type === 'start') {
      wasmBinary = message.wasm;
      try {
        await startEngine();
        post({type: 'ready'});
      } catch (error) {
        post({type: 'failed', text: String(error && error.message ? error.message : error)});
      }
    } else if (message.type === 'run') {
      try {
        if (!engine) await startEngine();
      } catch (error) {
        post({type: 'error', id: message.id, text: String(error && error.message ? error.message : error)});
        post({type: 'done', id: message.id, conclusion: -1, destination: '', output: null});
        return;
      }
      run(message);
    }
  });
};
