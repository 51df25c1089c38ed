// Under node, a pipe on stdout is written asynchronously, and the runtime's exit drops what is still
// queued: a reader busy elsewhere got a long output cut short, with the exit status 0. Writes are
// made to wait instead, so every line printed reaches the reader.
for (const stream of [process.stdout, process.stderr]) {
  if (stream._handle && typeof stream._handle.setBlocking === 'function') stream._handle.setBlocking(true);
}
