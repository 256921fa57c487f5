// The Windows build's start-up guard: started by the desktop shell (a launcher named
// explorer.exe) it refuses to run; started from a console (cmd.exe) it runs as usual.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';

const runner = process.env.QUILLET_RUNNER;
const quillet = windowsPath(process.env.QUILLET_BIN);
const launcher = process.env.DESKTOP_LAUNCHER;

// wine shows the machine's root directory as drive Z:.
function windowsPath(path) {
  return `Z:${path.replaceAll('/', '\\')}`;
}

function runUnderWine(args) {
  const started = Date.now();
  const r = spawnSync(runner, args, { encoding: 'utf8', timeout: 60000 });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr, ms: Date.now() - started };
}

test('started by explorer.exe: the notice, a 5-second wait, exit status 1', () => {
  const r = runUnderWine([launcher, quillet, '--help']);
  assert.equal(
    r.stderr,
    'This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n',
  );
  assert.equal(r.stdout, '');
  assert.equal(r.status, 1);
  assert.ok(r.ms >= 5000, `returned after ${r.ms} ms`);
});

test('started from cmd.exe: the help text, exit status 0', () => {
  const direct = runUnderWine([quillet, '--help']);
  const r = runUnderWine(['cmd.exe', '/c', quillet, '--help']);
  assert.equal(r.stderr, '');
  assert.equal(r.status, 0);
  assert.match(r.stdout, /^A longer description/);
  assert.equal(r.stdout, direct.stdout);
});
