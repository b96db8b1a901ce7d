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
//     conclusion: one of kConclusion (put in front of this script when the page is made):
//       bramblet-patch's exit status, or fileError when an error left the run;
//     destination: the default destination name; output: the patched dump (Blob) after a verdict.
'use strict';

const kProgressInterval = 100;  // ms between two progress messages
const kReadAhead = 16 << 20;
// The dump is lent to the engine read-only (WORKERFS, which reads slices of
// the File with FileReaderSync); the destination is made in a memory folder
// (MEMFS), as pieces (see copyStreamOps).
const kDumpFolder = '/dump';
const kWorkFolder = '/work';

let wasmBinary = null;
let engine = null;
let currentRun = null;  // {id, makesCopy, lastProgress}
let readAhead = null;   // {node, start, bytes}: the slice of the dump last read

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
  const ioErrorNumber = engine._bramblet_io_error_number();

  // Both replacements below are of emscripten's internals, not its public
  // API: they hold for Debian's emscripten, and web_emscripten_internals
  // (tests/web/emscripten_internals.test.js) fails when they no longer take.
  //
  // The engine reads in blocks of 1 MiB; the browser reads a file fastest in
  // larger slices, so reads are served from one slice of kReadAhead bytes.
  // Reads report progress. A File that the browser cannot read any more
  // (moved, changed or removed since it was chosen) fails the read as a disk
  // would, so the engine reports it and closes its files.
  WORKERFS.stream_ops.read = function (stream, buffer, offset, length, position) {
    const node = stream.node;
    if (position >= node.size) return 0;
    const wanted = Math.min(length, node.size - position);
    if (!(readAhead && readAhead.node === node && position >= readAhead.start &&
          position + wanted <= readAhead.start + readAhead.bytes.length)) {
      readAhead = null;
      const end = Math.min(node.size, position + Math.max(wanted, kReadAhead));
      try {
        const bytes = new Uint8Array(WORKERFS.reader.readAsArrayBuffer(node.contents.slice(position, end)));
        readAhead = {node, start: position, bytes};
      } catch (error) {
        throw new engine.FS.ErrnoError(ioErrorNumber);
      }
    }
    const from = position - readAhead.start;
    const count = Math.min(wanted, readAhead.bytes.length - from);
    buffer.set(readAhead.bytes.subarray(from, from + count), offset);
    reportProgress(position + count, node.size);
    return count;
  };

  // The patched copy is made of pieces: the dump's own slices where the
  // engine copies between the files (copy_file_range), and the bytes it
  // writes (the blank font records, the few bytes copied through its
  // buffer). Nothing of the dump is held in memory twice, and the copy costs
  // no reading. It is the one file a patch run creates, and it is only ever
  // appended to.
  const copyStreamOps = {
    llseek: MEMFS.stream_ops.llseek,
    write(stream, buffer, offset, length, position) {
      const node = stream.node;
      if (position !== node.usedBytes) throw new engine.FS.ErrnoError(ioErrorNumber);
      node.pieces.push(buffer.slice(offset, offset + length));
      node.usedBytes += length;
      return length;
    },
  };
  // An internal again: MEMFS creates every file through MEMFS.createNode.
  const createNode = MEMFS.createNode;
  MEMFS.createNode = function (parent, name, mode, dev) {
    const node = createNode.call(this, parent, name, mode, dev);
    if (currentRun && currentRun.makesCopy && engine.FS.isFile(mode)) {
      node.pieces = [];
      node.stream_ops = copyStreamOps;
    }
    return node;
  };
  engine.copyBetween = (input, output, count) => {
    const source = input.node.contents;
    if (!(source instanceof Blob) || !output.node.pieces || output.position !== output.node.usedBytes) return -1;
    const copied = Math.max(0, Math.min(count, input.node.size - input.position));
    if (copied > 0) output.node.pieces.push(source.slice(input.position, input.position + copied));
    input.position += copied;
    output.position += copied;
    output.node.usedBytes += copied;
    return copied;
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

// The patched copy, before the folder is removed: its pieces in order.
function takeOutput(path) {
  const node = engine.FS.lookupPath(path).node;
  return new Blob(node.pieces, {type: 'application/octet-stream'});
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
  readAhead = null;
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
  currentRun = {id, makesCopy: !check, lastProgress: performance.now()};
  let conclusion = kConclusion.fileError;
  let output = null;
  try {
    mountDump(file);
    conclusion = withCString(file.name, (source) => withCString(destination, (target) =>
      engine._bramblet_run(check ? 1 : 0, multipleFonts ? 1 : 0, source, target)));
    // Only a verdict gives something to save: a run without one has produced nothing to flash.
    if (!check && (conclusion === kConclusion.patched || conclusion === kConclusion.checkAdvised)) output = takeOutput(`${kWorkFolder}/${destination}`);
  } catch (error) {
    // Not an error of the file layer (the engine reports those): the browser
    // refused memory, say. The module may be half way through a call, so it
    // is started anew for the next run.
    post({type: 'error', id, text: `${file.name}: ${error && error.message ? error.message : error}`});
    conclusion = kConclusion.fileError;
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
        post({type: 'done', id: message.id, conclusion: kConclusion.fileError, destination: '', output: null});
        return;
      }
      run(message);
    }
  });
};
