// Hostile answers, secrets in URLs and a closed standard output, end to end. The binary talks
// to a scripted stand-in for DynamoDB (lib/fake_dynamodb.mjs) that sends what a real table
// cannot be made to send, and records what the binary asked. Every run has a deadline, so a
// hang fails its test instead of stalling the suite.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { closeSync, constants, mkdtempSync, openSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { page, startFakeDynamoDB } from './lib/fake_dynamodb.mjs';
import { runAsync, runner, spawnQuillet, stripLogPrefixes, testHooks, windows } from './lib/quillet.mjs';
import { managedRoot, org } from './lib/org.mjs';

const ID = '123456789012';
const kDeadlineMs = 30000;
// The test build's stall guard, shortened from 1 KiB/s over 15 s to 1 KiB/s over 1 s.
const kStallGuard = '1024,1';

const item = {
  account_id: { S: ID },
  account_label: { S: 'payments-prod' },
  account_email: { S: managedRoot('aws-payments') },
  account_owner_emails: { SS: [org('ada.lovelace')] },
  technical_emails: { SS: [org('ops.team')] },
};
const kReportOfItem =
  `\nAccount ${ID} [payments-prod] - root email [${managedRoot('aws-payments')}]\n` +
  `\tOwner Contact:\n\t\t${org('ada.lovelace')}\n` +
  `\tTech Account Notifications:\n\t\t${org('ops.team')}\n`;

let fake;
before(async () => {
  fake = await startFakeDynamoDB();
});
after(() => fake?.stop());

function quillet(args, extra = {}) {
  return runAsync(args, { env: fake.env(extra), timeoutMs: kDeadlineMs });
}

const search = ['contacts', '--search', 'lovelace'];
const add = ['contacts', '--account', ID, '--add', '--owner-contacts', org('grace.hopper')];

function error(type, message) {
  return { __type: `com.amazonaws.dynamodb.v20120810#${type}`, message };
}

describe('an answer that trickles or breaks off', () => {
  // A byte every half second never ends under a guard of 1 byte/s; each attempt must be given
  // up and retried exactly as an answer cut short is.
  const cases = [
    {
      name: 'a body trickling at 2 bytes/s',
      answer: { body: page([item]), trickle: { bytes: 1, everyMs: 500 }, repeat: Infinity },
      cause: /Operation too slow/,
      stalls: true,
    },
    {
      name: 'a body cut short',
      answer: { body: page([item]), cutAfter: 10, repeat: Infinity },
      cause: /\S/,
    },
  ];
  // A release binary keeps the 15 s guard: four stalled attempts would outlast the deadline.
  const noHook = !testHooks && 'the binary reads no stall-guard hook';
  for (const c of cases) {
    test(`${c.name}: every attempt fails, then exit 1`, { skip: c.stalls && noHook }, async () => {
      fake.script([c.answer]);
      const r = await quillet(search, { QUILLET_TEST_STALL_GUARD: kStallGuard });
      assert.equal(r.timedOut, false, 'the run did not end');
      assert.equal(r.status, 1, r.stderr);
      assert.equal(r.stdout, '');
      const text = stripLogPrefixes(r.stderr);
      assert.match(text, /^RequestError: send request failed\ncaused by: POST http:\/\/127\.0\.0\.1:\d+\/: /);
      assert.match(text.split('\n')[1], c.cause);
      assert.deepEqual(fake.requests.map((q) => q.operation), ['Scan', 'Scan', 'Scan', 'Scan']);
    });
  }

  test('a slow but steady answer is read whole, however long it takes', async () => {
    // About 20 KiB/s for over twice the guard's time: never too slow, never cut off.
    const padded = { ...item, padding: { S: 'x'.repeat(48 * 1024) } };
    fake.script([{ body: page([padded]), trickle: { bytes: 2048, everyMs: 100 } }]);
    const r = await quillet(search, { QUILLET_TEST_STALL_GUARD: kStallGuard });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stdout, kReportOfItem);
    assert.equal(fake.requests.length, 1);
  });
});

describe('an error answer with status 200', () => {
  const cases = [
    {
      name: 'a search whose Scan is refused',
      args: search,
      script: [{ body: error('ResourceNotFoundException', 'Requested resource not found') }],
      text: 'ResourceNotFoundException: Requested resource not found\n' +
        '\tstatus code: 200, request id: fake-1\n',
      operations: ['Scan'],
    },
    {
      name: 'an add whose GetItem is refused',
      args: add,
      script: [{ body: error('AccessDeniedException', 'not allowed to read') }],
      text: 'AccessDeniedException: not allowed to read\n\tstatus code: 200, request id: fake-1\n',
      operations: ['GetItem'],
    },
    {
      name: 'an add whose UpdateItem is refused',
      args: add,
      script: [
        { body: { Item: item } },
        { body: error('ValidationException', 'One or more parameter values were invalid') },
      ],
      text: 'ValidationException: One or more parameter values were invalid\n' +
        '\tstatus code: 200, request id: fake-2\n',
      operations: ['GetItem', 'UpdateItem'],
    },
    {
      // Texts of the answer neither clear the screen nor add lines of their own to the log.
      name: 'a refusal whose texts hold control characters',
      args: add,
      script: [{ body: error('Access\x1bDenied', '\x1b[2J\r\n2026/01/01 00:00:00 forged line\u009b') }],
      text: 'Access\\x1bDenied: \\x1b[2J\\r\\n2026/01/01 00:00:00 forged line\\u009b\n' +
        '\tstatus code: 200, request id: fake-1\n',
      operations: ['GetItem'],
    },
  ];
  for (const c of cases) {
    test(`${c.name} ends with the AWS error and exit 1`, async () => {
      fake.script(c.script);
      const r = await quillet(c.args);
      assert.equal(r.status, 1, r.stderr);
      assert.equal(r.stdout, '');
      // The search logs a failed scan twice: once as a notice, once as the fatal line.
      const text = stripLogPrefixes(r.stderr);
      assert.ok(text === c.text || text === c.text + c.text, text);
      assert.deepEqual(fake.requests.map((q) => q.operation), c.operations);
    });
  }
});

describe('a search read in segments side by side', () => {
  // The first segment has found a match by the time a later one has used up its attempts.
  test('a later segment that keeps failing fails the search: nothing printed, the error twice', async () => {
    fake.script([{ body: page([item]) }]);
    fake.otherSegments({ status: 400, body: error('ProvisionedThroughputExceededException', 'slow down') });
    const r = await quillet(search, { QUILLET_SCAN_SEGMENTS: '4', AWS_MAX_ATTEMPTS: '2' });
    assert.equal(r.timedOut, false, 'the run did not end');
    assert.equal(r.status, 1, r.stderr);
    assert.equal(r.stdout, '');
    const text = stripLogPrefixes(r.stderr);
    const half = text.length / 2;
    assert.equal(text.slice(0, half), text.slice(half), 'the same text twice');
    assert.match(text, /^ProvisionedThroughputExceededException: slow down\n\tstatus code: 400, request id: fake-segment-\d+\n/);
    assert.deepEqual(fake.requests.map((q) => [q.body.Segment, q.body.TotalSegments]), [[0, 4]]);
    const segments = new Set(fake.segmentRequests.map((q) => q.body.Segment));
    assert.ok(segments.has(1), 'the second segment was asked for');
    assert.ok(fake.segmentRequests.every((q) => q.body.TotalSegments === 4));
  });

  test('in one segment, the scan names no segment', async () => {
    fake.script([{ body: page([item]) }]);
    const r = await quillet(search, { QUILLET_SCAN_SEGMENTS: '1' });
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stdout, kReportOfItem);
    assert.deepEqual(fake.requests.map((q) => q.body), [{ TableName: 'qbx_accounts' }]);
    assert.deepEqual(fake.segmentRequests, []);
  });
});

describe('a Scan page that is not whole', () => {
  // A proxy or gateway may answer 200 with a body that is not a whole page: the search must not
  // pass off what it read as the whole table.
  const key = { account_id: { S: ID } };
  const cases = [
    { name: 'an empty object', script: [{ body: {} }], detail: 'the page has no Items' },
    {
      name: 'a key to go on from but no items',
      script: [{ body: { LastEvaluatedKey: key, Count: 1, ScannedCount: 1 } }, { body: page([item]) }],
      detail: 'the page has no Items',
    },
    {
      name: 'items that are not an array',
      script: [{ body: { Items: { 0: item }, Count: 1, ScannedCount: 1 } }],
      detail: "the page's Items is not an array",
    },
    {
      name: 'no Count',
      script: [{ body: { Items: [item], ScannedCount: 1 } }],
      detail: 'the page has no Count',
    },
    {
      name: 'a Count larger than its items',
      script: [{ body: { ...page([item], key), Count: 2, ScannedCount: 2 } }, { body: page([]) }],
      detail: "the page's Count is 2 but its Items hold 1",
    },
    {
      name: 'a ScannedCount below its Count',
      script: [{ body: { ...page([item]), ScannedCount: 0 } }],
      detail: "the page's ScannedCount 0 is smaller than its Count 1",
    },
  ];
  for (const c of cases) {
    test(`${c.name}: exit 1, nothing printed, the page named`, async () => {
      fake.script(c.script);
      const r = await quillet(search, { QUILLET_SCAN_SEGMENTS: '1' });
      assert.equal(r.status, 1, r.stderr);
      assert.equal(r.stdout, '');
      const line =
        `SerializationError: page 1 of the scan: failed to decode the response body: ${c.detail}\n` +
        '\tstatus code: 200, request id: fake-1\n';
      assert.equal(stripLogPrefixes(r.stderr), line + line);
    });
  }

  test('a later segment answering {} fails the search and is named', async () => {
    fake.script([{ body: page([item]) }]);
    fake.otherSegments({ body: {} });
    const r = await quillet(search, { QUILLET_SCAN_SEGMENTS: '4' });
    assert.equal(r.status, 1, r.stderr);
    assert.equal(r.stdout, '');
    assert.match(
      stripLogPrefixes(r.stderr),
      /^SerializationError: page 1 of segment [123] of 4 of the scan: failed to decode the response body: the page has no Items\n/,
    );
  });
});

describe('large pages to every one of 64 segments', () => {
  // Each segment answers a page of 16 MB, which no real table sends (a page holds at most 1 MB of
  // data) but which is well within the limit on one answer: 64 of them at once would hold 1 GB.
  // The search keeps what the answers hold within its one bound, and fails when a server would
  // take it past that. The item matches no search, so that no page's items are kept.
  const filler = { account_id: { S: '999999999999' }, account_label: { S: 'x'.repeat(16 << 20) } };
  const big = Buffer.from(JSON.stringify(page([filler])));
  const bound = /would hold more than 256 MB at once, more than this program keeps for them\n/;

  async function searchLargePages(through = []) {
    fake.script([{ body: big }]);
    fake.otherSegments({ body: big });
    return runAsync(search, {
      env: fake.env({ QUILLET_SCAN_SEGMENTS: '64' }),
      timeoutMs: 120000,
      through,
    });
  }

  test('the search fails on the bound with a clear message and exit 1', async () => {
    const r = await searchLargePages();
    assert.equal(r.timedOut, false, 'the run did not end');
    assert.equal(r.status, 1, r.stderr);
    assert.equal(r.stdout, '');
    assert.match(stripLogPrefixes(r.stderr), bound);
  });

  // Under an address-space limit that 64 pages of 16 MB exceed but the bound, with one page being
  // decoded, does not. Sanitizer builds reserve terabytes of address space and cannot start under
  // such a limit; qemu-user and wine reserve their own. So this case runs on the native release
  // program only.
  const skip = testHooks
    ? 'the test build runs under sanitizers, which need more address space'
    : runner
      ? 'a program started through a runner (qemu-user, wine) needs its own address space'
      : false;
  test('under a 768 MB address-space limit, the bound holds and nothing aborts', { skip }, async () => {
    const r = await searchLargePages(['sh', '-c', 'ulimit -v 786432 && exec "$@"', 'sh']);
    assert.equal(r.timedOut, false, 'the run did not end');
    assert.equal(r.signal, null, r.stderr);
    assert.equal(r.status, 1, r.stderr);
    assert.equal(r.stdout, '');
    assert.doesNotMatch(r.stderr, /terminate|bad_alloc/);
    assert.match(stripLogPrefixes(r.stderr), bound);
  });
});

describe('URLs in messages', () => {
  // Each row names a URL with a password or a token; no message may show them.
  const secrets = ['url-password', 'url-token', 'proxy-password', 'proxy-user', 'S3CR', 'S3 CR', 'CR@'];
  const rows = [
    { name: 'an endpoint with user information', endpoint: (e) => `http://ops:url-password@${e.slice(7)}/` },
    { name: 'an endpoint with a query', endpoint: (e) => `${e}/ddb?X-Amz-Security-Token=url-token` },
    {
      name: 'both, without a scheme',
      endpoint: (e) => `ops:url-password@${e.slice(7)}/ddb?X-Amz-Security-Token=url-token`,
    },
    { name: 'a proxy that curl cannot use', env: { http_proxy: 'htp://ops:proxy-password@127.0.0.1:1' } },
    // A '#' or a blank in the password, which no URL parser takes as part of it.
    { name: "a proxy password with '#'", env: { http_proxy: 'http://proxy-user:S3CR#T@127.0.0.1:1' } },
    { name: 'a proxy password with a blank', env: { http_proxy: 'http://proxy-user:S3 CR@127.0.0.1:1' } },
    { name: 'a proxy without a scheme', env: { http_proxy: 'proxy-user:S3CR#T@127.0.0.1:1' } },
    {
      name: 'a container credentials URL with a query',
      env: {
        AWS_ACCESS_KEY_ID: undefined,
        AWS_SECRET_ACCESS_KEY: undefined,
        AWS_CONTAINER_CREDENTIALS_FULL_URI: 'http://127.0.0.1:1/creds?token=url-token',
      },
    },
    {
      name: 'a container credentials URL with user information',
      env: {
        AWS_ACCESS_KEY_ID: undefined,
        AWS_SECRET_ACCESS_KEY: undefined,
        AWS_CONTAINER_CREDENTIALS_FULL_URI: 'http://ops:url-password@127.0.0.1:1/creds',
      },
    },
  ];
  for (const row of rows) {
    test(`${row.name}: the error names the host, never the secret`, async () => {
      fake.script([{ body: page([item]) }]);
      const env = { AWS_MAX_ATTEMPTS: '1', ...row.env };
      if (row.endpoint) env.AWS_ENDPOINT_URL_DYNAMODB = row.endpoint(fake.endpoint);
      const r = await quillet(search, env);
      assert.equal(r.status, 1, r.stderr);
      assert.match(r.stderr, /127\.0\.0\.1/);
      for (const s of secrets) assert.ok(!r.stderr.includes(s), `${s} in: ${r.stderr}`);
    });
  }
});

describe('an endpoint URL with a port outside 1-65535', () => {
  for (const [name, url, port] of [
    ['AWS_ENDPOINT_URL_DYNAMODB', 'http://127.0.0.1:70000', '70000'],
    ['AWS_ENDPOINT_URL', 'http://127.0.0.1:0/', '0'],
  ]) {
    test(`in ${name}: the setting is named and nothing is sent`, async () => {
      fake.script([{ body: { Item: item } }]);
      const r = await quillet(add, { AWS_ENDPOINT_URL_DYNAMODB: undefined, [name]: url });
      assert.equal(r.status, 1, r.stderr);
      assert.equal(
        stripLogPrefixes(r.stderr),
        `InvalidEndpoint: invalid endpoint URL "${url}" in ${name}: the port "${port}" is not a ` +
          'number from 1 to 65535\n',
      );
      assert.deepEqual(fake.requests, []);
    });
  }
});

// A named pipe whose server has disconnected fails a write with ERROR_PIPE_NOT_CONNECTED, where
// an anonymous pipe without a reader gives ERROR_NO_DATA: both are a closed output. The
// launcher of the Windows tests hands the program such a pipe (QUILLET_WINE_STDOUT).
describe('a disconnected pipe on standard output', { skip: !windows && 'Windows only' }, () => {
  const cases = [
    { name: 'a completion script', args: ['completion', 'bash'] },
    { name: 'the account report', args: search, script: [{ body: page([item]) }] },
  ];
  for (const c of cases) {
    test(`${c.name} ends quietly with status 1`, async () => {
      fake.script(c.script ?? []);
      const r = await quillet(c.args, { QUILLET_WINE_STDOUT: 'disconnected' });
      assert.deepEqual([r.status, r.stderr], [1, '']);
    });
  }
});

// wine reports a write to a pipe without a reader as done, so only the Linux program meets the
// closed pipe here.
describe('a closed standard output', { skip: windows && 'wine hides the closed pipe' }, () => {
  // Standard output is a FIFO whose reader has gone before the binary starts, so the first
  // write meets a closed pipe whatever the timing.
  let dir;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), 'quillet-pipe-'));
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  function runIntoClosedPipe(args, env) {
    const fifo = join(dir, `out-${Date.now()}-${Math.random()}`);
    assert.equal(spawnSync('mkfifo', [fifo]).status, 0);
    const reader = openSync(fifo, constants.O_RDONLY | constants.O_NONBLOCK);
    const writer = openSync(fifo, constants.O_WRONLY);
    closeSync(reader);
    return new Promise((resolve, reject) => {
      const child = spawnQuillet(args, { env, stdio: ['ignore', writer, 'pipe'] });
      closeSync(writer);
      let stderr = '';
      child.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
      const timer = setTimeout(() => child.kill('SIGKILL'), kDeadlineMs);
      child.on('error', reject);
      child.on('close', (status, signal) => {
        clearTimeout(timer);
        resolve({ status, signal, stderr });
      });
    });
  }

  const cases = [
    { name: 'a completion script', args: ['completion', 'bash'] },
    { name: 'the account report', args: search, script: [{ body: page([item]) }] },
  ];
  for (const c of cases) {
    test(`${c.name} ends quietly with status 1, not by a signal`, async () => {
      fake.script(c.script ?? []);
      const r = await runIntoClosedPipe(c.args, fake.env());
      assert.deepEqual([r.signal, r.status, r.stderr], [null, 1, '']);
    });
  }
});
