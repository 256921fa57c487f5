// The Windows certificate store's distrust: a chain that holds a certificate of the user's or
// the machine's Disallowed store, root or intermediate, is refused before any request is sent,
// as Windows' own checks refuse it. The test's root is trusted through the user's Root store;
// both stores are written into the prefix's registry as the system keeps them (one key per
// certificate, named by its SHA-1, holding the certificate as a serialized property), so this
// test runs alone and removes its keys at its end.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEmptyTable } from '../e2e/lib/empty_table.mjs';
import { baseEnv, runAsync, runner, stripLogPrefixes } from '../e2e/lib/quillet.mjs';

const dir = mkdtempSync(join(tmpdir(), 'quillet-distrusted-'));
const keys = [];
let table;

function openssl(...args) {
  execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
}

// NAME-key.pem and NAME.pem, signed by `issuer` (self-signed without one).
function certificate(name, { issuer, ca, san }) {
  const ext = join(dir, `${name}.ext`);
  writeFileSync(
    ext,
    ca
      ? 'basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n'
      : `basicConstraints=CA:FALSE\nsubjectAltName=${san}\nextendedKeyUsage=serverAuth\n`,
  );
  openssl('req', '-new', '-newkey', 'rsa:2048', '-nodes', '-subj', `/CN=quillet test ${name}`,
    '-keyout', `${name}-key.pem`, '-out', `${name}.csr`);
  const signer = issuer ? ['-CA', `${issuer}.pem`, '-CAkey', `${issuer}-key.pem`, '-CAcreateserial']
    : ['-signkey', `${name}-key.pem`];
  openssl('x509', '-req', '-in', `${name}.csr`, '-days', '2', '-sha256', ...signer,
    '-extfile', ext, '-out', `${name}.pem`);
  return new X509Certificate(readFileSync(join(dir, `${name}.pem`)));
}

let root;
let intermediate;

before(async () => {
  root = certificate('root', { ca: true });
  intermediate = certificate('intermediate', { issuer: 'root', ca: true });
  certificate('localhost', { issuer: 'intermediate', san: 'DNS:localhost' });
  const chain = readFileSync(join(dir, 'localhost.pem'), 'utf8') +
    readFileSync(join(dir, 'intermediate.pem'), 'utf8');
  table = await startEmptyTable({ key: readFileSync(join(dir, 'localhost-key.pem')), cert: chain });
});

after(() => {
  for (const key of keys) spawnSync(runner, ['reg', 'delete', key, '/f'], { encoding: 'utf8' });
  table?.close();
  rmSync(dir, { recursive: true, force: true });
});

// The registry key of `cert` in a system store: HKCU or HKLM, Root or Disallowed.
function storeKey(hive, store, cert) {
  const sha1 = createHash('sha1').update(cert.raw).digest('hex').toUpperCase();
  return `${hive}\\Software\\Microsoft\\SystemCertificates\\${store}\\Certificates\\${sha1}`;
}

// Puts `cert` into a store: the certificate as property 32 (the encoded certificate), with a
// header of the property's id, 1 and its length, each a 32-bit little-endian number.
function addToStore(hive, store, cert) {
  const header = Buffer.alloc(12);
  header.writeUInt32LE(32, 0);
  header.writeUInt32LE(1, 4);
  header.writeUInt32LE(cert.raw.length, 8);
  const key = storeKey(hive, store, cert);
  const blob = Buffer.concat([header, cert.raw]).toString('hex');
  const r = spawnSync(runner, ['reg', 'add', key, '/v', 'Blob', '/t', 'REG_BINARY', '/d', blob, '/f'], {
    encoding: 'utf8',
  });
  assert.equal(r.status, 0, `reg add ${key}: ${r.stdout}${r.stderr}`);
  keys.push(key);
  return key;
}

function removeFromStore(key) {
  spawnSync(runner, ['reg', 'delete', key, '/f'], { encoding: 'utf8' });
}

function search() {
  return runAsync(['contacts', '--search', 'x'], {
    env: baseEnv({
      HOME: dir,
      USERPROFILE: dir,
      AWS_CONFIG_FILE: join(dir, 'no-config'),
      AWS_SHARED_CREDENTIALS_FILE: join(dir, 'no-credentials'),
      AWS_EC2_METADATA_DISABLED: 'true',
      AWS_REGION: 'us-east-1',
      AWS_ACCESS_KEY_ID: 'AKIDDISTRUSTTEST',
      AWS_SECRET_ACCESS_KEY: 'distrust/secret/never-printed',
      AWS_ENDPOINT_URL_DYNAMODB: `https://localhost:${table.port}`,
      AWS_MAX_ATTEMPTS: '1',
      // One scan segment, so that a search is one request (and one tunnel) to count.
      QUILLET_SCAN_SEGMENTS: '1',
    }),
    timeoutMs: 60000,
  });
}

test('a chain holding a Disallowed certificate gets no request', async () => {
  addToStore('HKCU', 'Root', root);
  table.requests = 0;
  const trusted = await search();
  assert.deepEqual([trusted.status, trusted.stderr], [0, '']);
  assert.equal(table.requests, 1, 'the Root store vouches for the chain');

  for (const [hive, cert] of [
    ['HKCU', root],
    ['HKLM', root],
    ['HKCU', intermediate],
    ['HKLM', intermediate],
  ]) {
    const what = `${hive} ${cert === root ? 'root' : 'intermediate'}`;
    const key = addToStore(hive, 'Disallowed', cert);
    table.requests = 0;
    const r = await search();
    removeFromStore(key);
    assert.equal(r.status, 1, `${what}: ${r.stderr}`);
    assert.match(stripLogPrefixes(r.stderr), /^RequestError: /m, what);
    assert.match(r.stderr, /certificate rejected/, what);
    assert.ok(!r.stderr.includes('distrust/secret'), r.stderr);
    assert.equal(table.requests, 0, what);
  }
});
