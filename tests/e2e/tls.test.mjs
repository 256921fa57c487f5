// HTTPS to the table: the server's certificate is checked during the handshake, before any
// byte of a signed request leaves, against the bundle named by AWS_CA_BUNDLE or, without one,
// the system's trust (which does not know this test's certificate).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import https from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { baseEnv, runAsync, stripLogPrefixes } from './lib/quillet.mjs';

const dir = mkdtempSync(join(tmpdir(), 'quillet-tls-'));
let server;
let requests = 0;

// A self-signed certificate for `name`, written as NAME-key.pem and NAME.pem.
function selfSigned(name) {
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', `/CN=${name}`,
    '-addext', `subjectAltName=DNS:${name}`, '-keyout', join(dir, `${name}-key.pem`),
    '-out', join(dir, `${name}.pem`),
  ], { stdio: 'ignore' });
}

before(async () => {
  selfSigned('localhost');
  selfSigned('other');
  server = https.createServer(
    { key: readFileSync(join(dir, 'localhost-key.pem')), cert: readFileSync(join(dir, 'localhost.pem')) },
    (req, res) => {
      requests += 1;
      req.resume();
      req.on('end', () => {
        res.writeHead(200, { 'content-type': 'application/x-amz-json-1.0' });
        res.end('{"Items":[],"Count":0,"ScannedCount":0}');
      });
    },
  );
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
});
after(() => {
  server?.close();
  rmSync(dir, { recursive: true, force: true });
});

function search(extra) {
  return runAsync(['contacts', '--search', 'x'], {
    env: baseEnv({
      HOME: dir,
      AWS_CONFIG_FILE: join(dir, 'no-config'),
      AWS_SHARED_CREDENTIALS_FILE: join(dir, 'no-credentials'),
      AWS_EC2_METADATA_DISABLED: 'true',
      AWS_REGION: 'us-east-1',
      AWS_ACCESS_KEY_ID: 'AKIDTLSTEST',
      AWS_SECRET_ACCESS_KEY: 'tls/secret/never-printed',
      AWS_ENDPOINT_URL_DYNAMODB: `https://localhost:${server.address().port}`,
      AWS_MAX_ATTEMPTS: '1',
      ...extra,
    }),
    timeoutMs: 60000,
  });
}

test('a server the bundle vouches for is searched', async () => {
  requests = 0;
  const r = await search({ AWS_CA_BUNDLE: join(dir, 'localhost.pem') });
  assert.deepEqual([r.status, r.stdout, r.stderr], [0, '', '']);
  assert.equal(requests, 1);
});

test('an untrusted server gets no request, and the run fails', async () => {
  requests = 0;
  for (const extra of [{}, { AWS_CA_BUNDLE: join(dir, 'other.pem') }]) {
    const r = await search(extra);
    assert.equal(r.status, 1, r.stderr);
    assert.equal(r.stdout, '');
    assert.match(stripLogPrefixes(r.stderr), /^RequestError: /m);
    assert.ok(!r.stderr.includes('tls/secret'), r.stderr);
  }
  assert.equal(requests, 0);
});
