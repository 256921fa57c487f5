// The portable program in its empty root (tests/portable/empty-root, QUILLET_RUNNER) finds the
// trusted certificates of the system it runs on: SSL_CERT_FILE and SSL_CERT_DIR when set, else
// the first bundle among the places the families of distributions keep it; with none, HTTPS is
// refused with the places named, and plain HTTP still works. A named bundle (AWS_CA_BUNDLE)
// stays the only anchor. The server's name, localhost, is found in the root's /etc/hosts.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEmptyTable } from '../e2e/lib/empty_table.mjs';
import { baseEnv, runAsync, stripLogPrefixes } from '../e2e/lib/quillet.mjs';
import { selfSigned } from '../e2e/lib/tls_fixtures.mjs';

// The places the program searches, in its order.
const PLACES = [
  '/etc/ssl/certs/ca-certificates.crt',
  '/etc/pki/tls/certs/ca-bundle.crt',
  '/etc/ssl/ca-bundle.pem',
  '/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem',
  '/etc/ssl/cert.pem',
];

const dir = mkdtempSync(join(tmpdir(), 'quillet-ca-places-'));
let table;
let plain;

before(async () => {
  selfSigned(dir, 'localhost');
  selfSigned(dir, 'other');
  // A directory of certificates by their hash, as SSL_CERT_DIR names one.
  mkdirSync(join(dir, 'certs'));
  const hash = execFileSync('openssl', ['x509', '-hash', '-noout', '-in', join(dir, 'localhost.pem')],
    { encoding: 'utf8' }).trim();
  symlinkSync(join(dir, 'localhost.pem'), join(dir, 'certs', `${hash}.0`));
  table = await startEmptyTable({
    key: readFileSync(join(dir, 'localhost-key.pem')),
    cert: readFileSync(join(dir, 'localhost.pem')),
  });
  plain = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'application/x-amz-json-1.0' });
      res.end('{"Items":[],"Count":0,"ScannedCount":0}');
    });
  });
  await new Promise((resolve) => plain.listen(0, '127.0.0.1', resolve));
});
after(() => {
  table?.close();
  plain?.close();
  rmSync(dir, { recursive: true, force: true });
});

// A search of the table over HTTPS (or `endpoint`), with the root's bundle `caFile` at `place`.
function search({ place, caFile = join(dir, 'localhost.pem'), endpoint, extra = {} }) {
  return runAsync(['contacts', '--search', 'x'], {
    env: baseEnv({
      HOME: dir,
      AWS_CONFIG_FILE: join(dir, 'no-config'),
      AWS_SHARED_CREDENTIALS_FILE: join(dir, 'no-credentials'),
      AWS_EC2_METADATA_DISABLED: 'true',
      AWS_REGION: 'us-east-1',
      AWS_ACCESS_KEY_ID: 'AKIDCAPLACES',
      AWS_SECRET_ACCESS_KEY: 'ca/places/never-printed',
      AWS_ENDPOINT_URL_DYNAMODB: endpoint ?? `https://localhost:${table.port}`,
      AWS_MAX_ATTEMPTS: '1',
      QUILLET_SCAN_SEGMENTS: '1',
      QUILLET_ROOT_CA_FILE: caFile,
      QUILLET_ROOT_CA_PLACE: place,
      ...extra,
    }),
    timeoutMs: 60000,
  });
}

test('the bundle is found in each place a distribution keeps it', async () => {
  for (const place of PLACES) {
    table.requests = 0;
    const r = await search({ place });
    assert.deepEqual([r.status, r.stdout, r.stderr], [0, '', ''], place);
    assert.equal(table.requests, 1, place);
  }
});

test('SSL_CERT_FILE and SSL_CERT_DIR take the place of the search', async () => {
  for (const extra of [
    { SSL_CERT_FILE: join(dir, 'localhost.pem') },
    { SSL_CERT_DIR: join(dir, 'certs') },
  ]) {
    // The root's own bundle vouches for another server only: the variable is what counts.
    const r = await search({ place: PLACES[0], caFile: join(dir, 'other.pem'), extra });
    assert.deepEqual([r.status, r.stderr], [0, ''], JSON.stringify(extra));
  }
  const missing = await search({ place: 'none', extra: { SSL_CERT_FILE: join(dir, 'absent.pem') } });
  assert.equal(missing.status, 1);
  assert.match(stripLogPrefixes(missing.stderr),
    /cannot read the CA bundle \/tmp\/\S+\/absent\.pem \(SSL_CERT_FILE\): no such file/);
});

test('with no bundle anywhere HTTPS is refused, naming the places; plain HTTP still works', async () => {
  table.requests = 0;
  const r = await search({ place: 'none' });
  assert.equal(r.status, 1);
  const stderr = stripLogPrefixes(r.stderr);
  assert.match(stderr, /no CA bundle was found to verify HTTPS servers with/);
  for (const place of PLACES) assert.ok(stderr.includes(place), place);
  assert.ok(!r.stderr.includes('ca/places/never-printed'));
  assert.equal(table.requests, 0);

  const overHttp = await search({ place: 'none', endpoint: `http://localhost:${plain.address().port}` });
  assert.deepEqual([overHttp.status, overHttp.stderr], [0, '']);
});

test('AWS_CA_BUNDLE stays the only anchor', async () => {
  table.requests = 0;
  const named = await search({
    place: PLACES[0], caFile: join(dir, 'other.pem'),
    extra: { AWS_CA_BUNDLE: join(dir, 'localhost.pem') },
  });
  assert.deepEqual([named.status, named.stderr], [0, '']);
  const refused = await search({
    place: PLACES[0], extra: { AWS_CA_BUNDLE: join(dir, 'other.pem') },
  });
  assert.equal(refused.status, 1);
  assert.equal(table.requests, 1);
});
