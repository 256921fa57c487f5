// HTTPS to the table: the server's certificate is checked during the handshake, before any
// byte of a signed request leaves, against the bundle named by AWS_CA_BUNDLE or, without one,
// the system's trust (which does not know this test's certificate). A named bundle is the only
// trust anchor, for the table and for an HTTPS proxy: a CA the system's certificate directory
// holds counts for nothing then.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEmptyTable } from './lib/empty_table.mjs';
import { selfSigned, startConnectProxy } from './lib/tls_fixtures.mjs';
import { baseEnv, portable, runAsync, stripLogPrefixes, windows } from './lib/quillet.mjs';

const dir = mkdtempSync(join(tmpdir(), 'quillet-tls-'));
let table;

before(async () => {
  selfSigned(dir, 'localhost');
  selfSigned(dir, 'other');
  table = await startEmptyTable({
    key: readFileSync(join(dir, 'localhost-key.pem')),
    cert: readFileSync(join(dir, 'localhost.pem')),
  });
});
after(() => {
  table?.close();
  rmSync(dir, { recursive: true, force: true });
});

function search(extra, { port = table.port, through } = {}) {
  return runAsync(['contacts', '--search', 'x'], {
    through,
    env: baseEnv({
      HOME: dir,
      AWS_CONFIG_FILE: join(dir, 'no-config'),
      AWS_SHARED_CREDENTIALS_FILE: join(dir, 'no-credentials'),
      AWS_EC2_METADATA_DISABLED: 'true',
      AWS_REGION: 'us-east-1',
      AWS_ACCESS_KEY_ID: 'AKIDTLSTEST',
      AWS_SECRET_ACCESS_KEY: 'tls/secret/never-printed',
      AWS_ENDPOINT_URL_DYNAMODB: `https://localhost:${port}`,
      AWS_MAX_ATTEMPTS: '1',
      // One scan segment, so that a search is one request (and one tunnel) to count.
      QUILLET_SCAN_SEGMENTS: '1',
      ...extra,
    }),
    timeoutMs: 60000,
  });
}

test('a server the bundle vouches for is searched', async () => {
  table.requests = 0;
  const r = await search({ AWS_CA_BUNDLE: join(dir, 'localhost.pem') });
  assert.deepEqual([r.status, r.stdout, r.stderr], [0, '', '']);
  assert.equal(table.requests, 1);
});

test('an untrusted server gets no request, and the run fails', async () => {
  table.requests = 0;
  for (const extra of [{}, { AWS_CA_BUNDLE: join(dir, 'other.pem') }]) {
    const r = await search(extra);
    assert.equal(r.status, 1, r.stderr);
    assert.equal(r.stdout, '');
    assert.match(stripLogPrefixes(r.stderr), /^RequestError: /m);
    assert.ok(!r.stderr.includes('tls/secret'), r.stderr);
  }
  assert.equal(table.requests, 0);
});

// Segments read side by side open their connections together: no segment's connection waits
// for another's handshake, which over a far network would cost a round trip each. The stand-in
// holds every handshake until all the segments' connections have arrived (or, for a program
// that opens them one after another, until it has waited a while).
test('the segments open their connections before any handshake is done', async () => {
  const segments = 4;
  const gated = await startEmptyTable(
    { key: readFileSync(join(dir, 'localhost-key.pem')), cert: readFileSync(join(dir, 'localhost.pem')) },
    { holdHandshakes: { until: segments, patienceMs: 3000 } },
  );
  try {
    const r = await search(
      { AWS_CA_BUNDLE: join(dir, 'localhost.pem'), QUILLET_SCAN_SEGMENTS: String(segments) },
      { port: gated.port },
    );
    assert.deepEqual([r.status, r.stdout, r.stderr], [0, '', '']);
    assert.equal(gated.requests, segments);
    assert.equal(gated.connections, segments, 'connections there when the first handshake began');
  } finally {
    gated.close();
  }
});

// The system's store, seen through a private mount namespace: /etc/ssl/certs is replaced there
// by a directory whose bundle file holds an unrelated certificate and whose hashed entries hold
// one CA, so that a certificate it issued is trusted only through libcurl's CA directory. The
// machine's own store is never touched. Needs `unshare -m` and a bind mount (root, or a user
// namespace); the Windows program verifies against the Windows store instead.
const SYSTEM_CERTS = '/etc/ssl/certs';
const storeDir = join(dir, 'system-store');
const inStore = ['unshare', '-m', '--', 'sh', '-c',
  `mount --bind "$0" ${SYSTEM_CERTS} && exec "$@"`, storeDir];

function namespaceSkipReason() {
  if (windows) return 'the Windows program does not read /etc/ssl/certs';
  if (!existsSync(SYSTEM_CERTS)) return `${SYSTEM_CERTS} does not exist`;
  mkdirSync(storeDir, { recursive: true });
  const probe = spawnSync(inStore[0], [...inStore.slice(1), 'true'], { encoding: 'utf8' });
  return probe.status === 0 ? false : `a private mount namespace is not permitted: ${probe.stderr}`;
}
const skipNamespace = namespaceSkipReason();

// A CA in the namespace's store, a certificate for localhost that it issued, and an HTTPS
// server with that certificate, counting its requests.
let systemTable;
let proxy;

before(async () => {
  if (skipNamespace) return;
  const openssl = (args) => execFileSync('openssl', args, { stdio: ['ignore', 'pipe', 'ignore'] });
  const file = (name) => join(dir, name);
  openssl(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
    '-subj', '/CN=quillet test system CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign', '-keyout', file('ca-key.pem'), '-out', file('ca.pem')]);
  openssl(['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
    '-CA', file('ca.pem'), '-CAkey', file('ca-key.pem'), '-subj', '/CN=localhost',
    '-addext', 'subjectAltName=DNS:localhost', '-addext', 'basicConstraints=critical,CA:FALSE',
    '-keyout', file('issued-key.pem'), '-out', file('issued.pem')]);
  const hash = openssl(['x509', '-hash', '-noout', '-in', file('ca.pem')]).toString().trim();
  writeFileSync(join(storeDir, `${hash}.0`), readFileSync(file('ca.pem')));
  writeFileSync(join(storeDir, 'ca-certificates.crt'), readFileSync(file('other.pem')));
  // The table's own certificate and the system CA: a bundle that vouches for both hops.
  writeFileSync(file('both.pem'),
    Buffer.concat([readFileSync(file('localhost.pem')), readFileSync(file('ca.pem'))]));

  const tls = { key: readFileSync(file('issued-key.pem')), cert: readFileSync(file('issued.pem')) };
  systemTable = await startEmptyTable(tls);

  // An HTTPS proxy with the issued certificate, tunnelling each CONNECT to the table above.
  proxy = await startConnectProxy(tls, table.port);
});
after(() => {
  systemTable?.close();
  proxy?.close();
});

const skipDirectory = skipNamespace ||
  (portable && 'the portable program reads no CA directory unless SSL_CERT_DIR names one');
test('a named bundle leaves out the CA directory of the system', { skip: skipDirectory }, async () => {
  const port = systemTable.port;
  systemTable.requests = 0;
  const trusted = await search({}, { port, through: inStore });
  assert.deepEqual([trusted.status, trusted.stderr], [0, ''], 'the store vouches for the server');
  assert.equal(systemTable.requests, 1);

  const r = await search({ AWS_CA_BUNDLE: join(dir, 'localhost.pem') }, { port, through: inStore });
  assert.equal(r.status, 1, r.stderr);
  assert.match(stripLogPrefixes(r.stderr), /^RequestError: /m);
  assert.equal(systemTable.requests, 1, 'no request reached the server');
});

test('an HTTPS proxy is trusted through the named bundle only', { skip: skipNamespace }, async () => {
  const viaProxy = { HTTPS_PROXY: `https://localhost:${proxy.port}`, NO_PROXY: '' };
  table.requests = 0;
  proxy.connects = 0;
  const both = await search({ ...viaProxy, AWS_CA_BUNDLE: join(dir, 'both.pem') }, { through: inStore });
  assert.deepEqual([both.status, both.stderr], [0, ''], 'the bundle vouches for both hops');
  assert.deepEqual([proxy.connects, table.requests], [1, 1]);

  const r = await search({ ...viaProxy, AWS_CA_BUNDLE: join(dir, 'localhost.pem') }, { through: inStore });
  assert.equal(r.status, 1, r.stderr);
  assert.match(stripLogPrefixes(r.stderr), /^RequestError: /m);
  assert.ok(!r.stderr.includes('tls/secret'), r.stderr);
  assert.deepEqual([proxy.connects, table.requests], [1, 1], 'the proxy was not asked to connect');
});
