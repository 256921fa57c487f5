// scripts/local-dynamodb as the README has users run it: `eval "$(... start)"` in one shell,
// `eval "$(... env)"` in another, `eval "$(... stop)"` at the end. Its state lives under
// XDG_STATE_HOME, outside the build tree, so a server is found again whatever happened to build/.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { bin, baseEnv } from './lib/quillet.mjs';

const script = fileURLToPath(new URL('../../scripts/local-dynamodb', import.meta.url));
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-localdb-script-'));
const binDir = path.join(tmp, 'bin');
const home = path.join(tmp, 'home');
const stateHome = path.join(tmp, 'state');
for (const dir of [binDir, home]) fs.mkdirSync(dir);
fs.symlinkSync(path.resolve(bin), path.join(binDir, 'quillet'));
const stateDir = path.join(stateHome, 'quillet', 'local-dynamodb');

const env = baseEnv({
  HOME: home,
  XDG_STATE_HOME: stateHome,
  PATH: `${binDir}:${process.env.PATH}`,
  AWS_CONFIG_FILE: path.join(home, 'no-config'),
  AWS_SHARED_CREDENTIALS_FILE: path.join(home, 'no-credentials'),
  AWS_EC2_METADATA_DISABLED: 'true',
});
after(() => {
  spawnSync(script, ['stop'], { env });
  fs.rmSync(tmp, { recursive: true, force: true });
});

// Runs a bash command line with the script at hand as $localdb.
function shell(commands) {
  const r = spawnSync('bash', ['--norc', '--noprofile', '-c', commands], {
    env: { ...env, localdb: script },
    encoding: 'utf8',
    timeout: 120000,
  });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

const EXPORT_LINE =
  /^export AWS_ENDPOINT_URL_DYNAMODB=http:\/\/127\.0\.0\.1:\d+ AWS_ACCESS_KEY_ID=local AWS_SECRET_ACCESS_KEY=local\n$/;
const UNSET_LINE = 'unset AWS_ENDPOINT_URL_DYNAMODB AWS_ACCESS_KEY_ID AWS_SECRET_ACCESS_KEY\n';
const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

test('start, a second shell, stop: the lines the README tells users to eval', () => {
  const started = shell('"$localdb" start');
  assert.equal(started.status, 0, started.stderr);
  assert.match(started.stdout, EXPORT_LINE);
  assert.match(started.stderr, /running as pid \d+ on port \d+/);
  const pid = Number(fs.readFileSync(path.join(stateDir, 'pid'), 'utf8'));
  assert.ok(alive(pid));

  // A second shell gets the same line from `env` and reaches the seeded sample organisation.
  const second = shell('eval "$("$localdb" env)" && quillet contacts --search petrova');
  assert.equal(second.status, 0, second.stderr);
  assert.match(second.stdout, /^Account 773610115051 \[finance-reporting\]/m);
  assert.equal(shell('"$localdb" env').stdout, started.stdout);

  const again = shell('"$localdb" start');
  assert.equal(again.status, 1);
  assert.match(again.stderr, new RegExp(`already running as pid ${pid}`));

  const stopped = shell(
    'eval "$("$localdb" start 2>/dev/null)"; eval "$("$localdb" stop)"; ' +
      'echo "${AWS_ENDPOINT_URL_DYNAMODB-none} ${AWS_ACCESS_KEY_ID-none} ${AWS_SECRET_ACCESS_KEY-none}"',
  );
  assert.equal(stopped.stdout, 'none none none\n');
  assert.match(stopped.stderr, new RegExp(`stopped pid ${pid}`));
  assert.ok(!alive(pid));
  assert.ok(!fs.existsSync(path.join(stateDir, 'pid')));

  const gone = shell('"$localdb" env');
  assert.equal(gone.status, 1);
  assert.match(gone.stderr, /not running/);
  const stopAgain = shell('"$localdb" stop');
  assert.deepEqual([stopAgain.status, stopAgain.stdout], [0, UNSET_LINE]);
  assert.match(stopAgain.stderr, /not running/);
});

test('QUILLET_LOCALDB_DIR names another state directory, and a stale pid file is ignored', () => {
  const dir = path.join(tmp, 'elsewhere');
  fs.mkdirSync(dir);
  // A pid file left behind that names a live process of another kind: this test's own.
  fs.writeFileSync(path.join(dir, 'pid'), `${process.pid}\n`);
  const own = { ...env, QUILLET_LOCALDB_DIR: dir };
  const r = spawnSync(script, ['start', '--no-seed'], { env: own, encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  assert.match(r.stdout, EXPORT_LINE);
  const pid = Number(fs.readFileSync(path.join(dir, 'pid'), 'utf8'));
  assert.notEqual(pid, process.pid);
  assert.ok(!fs.existsSync(path.join(stateDir, 'pid')), 'the default directory is untouched');
  const stop = spawnSync(script, ['stop'], { env: own, encoding: 'utf8' });
  assert.equal(stop.stdout, UNSET_LINE);
  assert.ok(!alive(pid));
});
