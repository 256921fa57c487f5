// Files that are not what they claim to be, and credential helpers that leave children behind:
// each run ends promptly with the same kind of answer as for any unreadable file, and never
// reads a device or a FIFO, or a huge file, whole.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createAccountsTable, quilletEnv, startLocalDynamoDB } from './lib/dynamodb.mjs';
import { page, startFakeDynamoDB } from './lib/fake_dynamodb.mjs';
import { hostPath, runAsync, spawnQuilletSync, stripLogPrefixes, windows } from './lib/quillet.mjs';

// A run that hangs is stopped here and fails the test, long before the runner's own limit.
const HANG_LIMIT_MS = 20000;

const dirs = [];
after(() => dirs.forEach((d) => rmSync(d, { recursive: true, force: true })));

function tempDir() {
  const dir = mkdtempSync(join(tmpdir(), 'quillet-unreadable-'));
  dirs.push(dir);
  return dir;
}

function fifoIn(dir) {
  const path = join(dir, 'fifo');
  execFileSync('mkfifo', [path]);
  return path;
}

function search(env) {
  const r = spawnQuilletSync(['contacts', '--search', 'x'], {
    env,
    encoding: 'utf8',
    timeout: HANG_LIMIT_MS,
  });
  assert.equal(r.error, undefined, `the run did not end: ${r.error}`);
  return { status: r.status, stdout: r.stdout, stderr: stripLogPrefixes(r.stderr) };
}

// No request may be sent: the port below has no server.
const NOWHERE = 'http://127.0.0.1:9';

describe('devices, FIFOs, directories and oversized files', () => {
  test('shared config and credentials files: unreadable, as a directory is', () => {
    const dir = tempDir();
    const fifo = fifoIn(dir);
    const huge = join(dir, 'huge');
    writeFileSync(huge, '#'.repeat(4 * 1024 * 1024 + 1));
    const rows = [
      { name: 'AWS_CONFIG_FILE', path: dir, reason: 'Is a directory' },
      { name: 'AWS_CONFIG_FILE', path: '/dev/zero', reason: 'not a regular file' },
      { name: 'AWS_SHARED_CREDENTIALS_FILE', path: '/dev/zero', reason: 'not a regular file' },
      { name: 'AWS_CONFIG_FILE', path: fifo, reason: 'not a regular file' },
      { name: 'AWS_CONFIG_FILE', path: huge, reason: 'the file is larger than 4 MiB' },
    ];
    for (const row of rows) {
      const r = search(quilletEnv(NOWHERE, { [row.name]: row.path }));
      assert.equal(r.status, 1, row.path);
      assert.equal(r.stdout, '');
      assert.equal(
        r.stderr,
        `ConfigurationError: cannot read ${hostPath(row.path)}: ${row.reason}\n`,
      );
    }
  });

  test('a CA bundle is read as every other file, before any request', () => {
    const dir = tempDir();
    const fifo = fifoIn(dir);
    const huge = join(dir, 'huge.pem');
    writeFileSync(huge, '#'.repeat(4 * 1024 * 1024 + 1));
    writeFileSync(join(dir, 'config'), `[default]\nca_bundle = ${hostPath(fifo)}\n`);
    const https = 'https://127.0.0.1:9';
    const rows = [
      { env: { AWS_CA_BUNDLE: fifo }, path: fifo, setting: 'AWS_CA_BUNDLE', reason: 'not a regular file' },
      { env: { AWS_CA_BUNDLE: '/dev/zero' }, path: '/dev/zero', setting: 'AWS_CA_BUNDLE', reason: 'not a regular file' },
      { env: { AWS_CA_BUNDLE: dir }, path: dir, setting: 'AWS_CA_BUNDLE', reason: 'Is a directory' },
      { env: { AWS_CA_BUNDLE: huge }, path: huge, setting: 'AWS_CA_BUNDLE', reason: 'the file is larger than 4 MiB' },
      {
        env: { AWS_CONFIG_FILE: join(dir, 'config') },
        path: fifo,
        setting: 'ca_bundle of profile "default"',
        reason: 'not a regular file',
      },
    ];
    for (const row of rows) {
      const r = search(quilletEnv(https, row.env));
      assert.equal(r.status, 1, row.path);
      assert.equal(r.stdout, '');
      assert.equal(
        r.stderr,
        `ConfigurationError: cannot read the CA bundle ${hostPath(row.path)} (${row.setting}): ${row.reason}\n`,
      );
    }
  });

  test('token files of web identity and container credentials', () => {
    const dir = tempDir();
    const fifo = fifoIn(dir);
    const big = join(dir, 'big-token');
    writeFileSync(big, 'x'.repeat(64 * 1024 + 1));
    const noKeys = { AWS_ACCESS_KEY_ID: undefined, AWS_SECRET_ACCESS_KEY: undefined };
    const webIdentity = (file) => ({
      env: { ...noKeys, AWS_WEB_IDENTITY_TOKEN_FILE: file, AWS_ROLE_ARN: 'arn:aws:iam::1:role/r' },
      want: `WebIdentityError: cannot read the web identity token file ${hostPath(file)}: `,
    });
    const container = (file) => ({
      env: {
        ...noKeys,
        AWS_CONTAINER_CREDENTIALS_FULL_URI: `${NOWHERE}/creds`,
        AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE: file,
      },
      want: `ContainerCredentialsError: cannot read AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE ${hostPath(file)}: `,
    });
    const rows = [
      { ...webIdentity('/dev/zero'), reason: 'not a regular file' },
      { ...webIdentity(fifo), reason: 'not a regular file' },
      { ...webIdentity(big), reason: 'the file is larger than 64 KiB' },
      { ...container('/dev/zero'), reason: 'not a regular file' },
      { ...container(fifo), reason: 'not a regular file' },
      { ...container(big), reason: 'the file is larger than 64 KiB' },
    ];
    for (const row of rows) {
      const r = search(quilletEnv(NOWHERE, row.env));
      assert.equal(r.status, 1);
      assert.equal(r.stdout, '');
      // The search logs the failure, then ends with it.
      assert.deepEqual(new Set(r.stderr.trimEnd().split('\n')), new Set([row.want + row.reason]));
    }
  });

  test('an IAM Identity Center token cache that is a device', () => {
    const home = tempDir();
    const cache = join(home, '.aws/sso/cache');
    mkdirSync(cache, { recursive: true });
    const cacheFile = join(cache, `${createHash('sha1').update('corp').digest('hex')}.json`);
    symlinkSync('/dev/zero', cacheFile);
    writeFileSync(
      join(home, 'config'),
      '[profile sso]\nsso_session = corp\nsso_account_id = 123456789012\n' +
        'sso_role_name = ReadOnly\n[sso-session corp]\n' +
        'sso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n',
    );
    const r = search(
      quilletEnv(NOWHERE, {
        HOME: home,
        USERPROFILE: home,
        AWS_CONFIG_FILE: join(home, 'config'),
        AWS_PROFILE: 'sso',
        AWS_ACCESS_KEY_ID: undefined,
        AWS_SECRET_ACCESS_KEY: undefined,
      }),
    );
    assert.equal(r.status, 1);
    assert.match(r.stderr, /^SSOTokenError: /);
    assert.ok(r.stderr.includes(`cannot read ${hostPath(cacheFile)}: not a regular file`), r.stderr);
  });
});

// The usual way to switch a file off, as the AWS command line reads it: an empty file.
test('the null device reads as an empty file', { timeout: HANG_LIMIT_MS }, async () => {
  const nul = windows ? 'NUL' : '/dev/null';
  const fake = await startFakeDynamoDB();
  try {
    fake.script([{ body: page([]) }]);
    const r = await runAsync(['contacts', '--search', 'x'], {
      env: fake.env({ AWS_CONFIG_FILE: nul, AWS_SHARED_CREDENTIALS_FILE: nul, AWS_CA_BUNDLE: nul }),
      timeoutMs: HANG_LIMIT_MS,
    });
    assert.deepEqual([r.status, r.stdout, r.stderr], [0, '', '']);
    assert.equal(fake.requests.length, 1);
  } finally {
    await fake.stop();
  }
});

// The helper is a POSIX shell script; the Windows program's helpers run through cmd.exe.
describe('credential_process', { skip: windows && 'a POSIX shell helper' }, () => {
  let db;
  before(async () => {
    db = await startLocalDynamoDB();
    await createAccountsTable(db.client);
  });
  after(() => db.stop());

  test('a helper whose background child keeps its output open is not waited for', {
    timeout: HANG_LIMIT_MS,
  }, async () => {
    const dir = tempDir();
    const pidFile = join(dir, 'sleeper.pid');
    const json = JSON.stringify({ Version: 1, AccessKeyId: 'AKIDLINGER', SecretAccessKey: 's' });
    writeFileSync(join(dir, 'helper.sh'), `printf '%s' '${json}'\nsleep 30 &\necho $! > ${pidFile}\n`);
    writeFileSync(join(dir, 'config'), `[default]\ncredential_process = sh ${join(dir, 'helper.sh')}\n`);
    const started = Date.now();
    // Asynchronously: the local DynamoDB answers from this process.
    const r = await runAsync(['contacts', '--search', 'x'], {
      env: quilletEnv(db.endpoint, {
        AWS_CONFIG_FILE: join(dir, 'config'),
        AWS_ACCESS_KEY_ID: undefined,
        AWS_SECRET_ACCESS_KEY: undefined,
      }),
    });
    const took = Date.now() - started;
    process.kill(Number(readFileSync(pidFile, 'utf8')));
    assert.equal(r.status, 0, r.stderr);
    assert.ok(took < 10000, `the run took ${took} ms`);
  });
});
