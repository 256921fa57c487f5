// Two things older or Windows-made setups do: an EC2 metadata service that answers only
// IMDSv1 (the token request refused), and shared files and helper output that Windows tools
// wrote with a byte-order mark, or in UTF-16 (Windows PowerShell 5.1's ">"). Each search goes through the signature-checking proxy, which must see the
// expected keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { join } from 'node:path';
import { credentialRig } from './lib/credential_rig.mjs';
import { hostPath, windows } from './lib/quillet.mjs';
import { managedRoot, org } from './lib/org.mjs';

const ACCOUNT = {
  account_id: '123456789012',
  account_label: 'v1-test',
  account_email: managedRoot('aws-v1'),
  account_owner_emails: new Set([org('xavier.owner')]),
  technical_emails: new Set([org('ops.team')]),
};
const rig = credentialRig({ accounts: [ACCOUNT], homePrefix: 'quillet-v1-' });
const { cleanups, makeHome, secret } = rig;

const INSTANCE_KEYS = {
  accessKeyId: 'ASIAE2EIMDSV1000001',
  secretAccessKey: secret('e2e/imdsv1/secret/never-printed-000000'),
  sessionToken: secret('e2e-imdsv1-session-token-never-printed'),
};
const FILE_KEYS = {
  accessKeyId: 'AKIAE2EBOM0000000001',
  secretAccessKey: secret('e2e/bom/secret/never-printed-00000000'),
};
const BOM = '\uFEFF';

const ACCOUNT_LINE = 'Account 123456789012 [v1-test]';

// A search whose output may hold no secret.
async function search(keys, home, extra) {
  const result = await rig.run(['contacts', '--search', 'xavier'], {
    keys,
    home,
    extra,
    timeoutMs: 60000,
  });
  rig.assertNoSecretShown();
  return result;
}

const assertFoundWith = (result, keys) => rig.assertFoundWith(result, keys, ACCOUNT_LINE);

// A metadata service that refuses the IMDSv2 token with `status` and serves the role's
// credentials only to requests without a token.
async function startImdsV1(status) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(`${req.method} ${req.url}${req.headers['x-aws-ec2-metadata-token'] ? ' with token' : ''}`);
    req.resume();
    if (req.method === 'PUT') return res.writeHead(status).end();
    if (req.url === '/latest/meta-data/iam/security-credentials/') return res.end('v1-role');
    if (req.url === '/latest/meta-data/iam/security-credentials/v1-role') {
      return res.end(
        JSON.stringify({
          Code: 'Success',
          AccessKeyId: INSTANCE_KEYS.accessKeyId,
          SecretAccessKey: INSTANCE_KEYS.secretAccessKey,
          Token: INSTANCE_KEYS.sessionToken,
          Expiration: new Date(Date.now() + 3600e3).toISOString(),
        }),
      );
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  cleanups.push(() => new Promise((resolve) => server.close(() => resolve())));
  return { url: `http://127.0.0.1:${server.address().port}`, requests };
}

test('IMDSv1 after the token request is refused, unless IMDSv1 is disabled', async () => {
  const v1Requests = [
    'PUT /latest/api/token',
    'GET /latest/meta-data/iam/security-credentials/',
    'GET /latest/meta-data/iam/security-credentials/v1-role',
  ];
  for (const status of [403, 404, 405]) {
    const imds = await startImdsV1(status);
    const env = { AWS_EC2_METADATA_DISABLED: undefined, AWS_EC2_METADATA_SERVICE_ENDPOINT: imds.url };
    assertFoundWith(await search(INSTANCE_KEYS, makeHome(), env), INSTANCE_KEYS);
    assert.deepEqual(imds.requests, v1Requests, `status ${status}`);
  }

  const imds = await startImdsV1(403);
  const env = { AWS_EC2_METADATA_DISABLED: undefined, AWS_EC2_METADATA_SERVICE_ENDPOINT: imds.url };
  const byVariable = await search(INSTANCE_KEYS, makeHome(), { ...env, AWS_EC2_METADATA_V1_DISABLED: 'true' });
  const byProfile = await search(
    INSTANCE_KEYS,
    makeHome({ '.aws/config': '[default]\nec2_metadata_v1_disabled = true\n' }),
    env,
  );
  for (const result of [byVariable, byProfile]) {
    assert.equal(result.status, 1);
    assert.match(result.stderr, /gave no session token \(HTTP 403\) and IMDSv1 is disabled/);
    assert.equal(result.checks.length, 0);
  }
  assert.deepEqual(imds.requests, ['PUT /latest/api/token', 'PUT /latest/api/token']);
});

test('shared files that start with a byte-order mark', async () => {
  const home = makeHome({
    '.aws/config': `${BOM}[profile bom]\r\nregion = eu-west-1\r\n`,
    '.aws/credentials':
      `${BOM}[bom]\r\naws_access_key_id = ${FILE_KEYS.accessKeyId}\r\n` +
      `aws_secret_access_key = ${FILE_KEYS.secretAccessKey}\r\n`,
  });
  assertFoundWith(await search(FILE_KEYS, home, { AWS_PROFILE: 'bom' }), FILE_KEYS);

  // A mark anywhere else is still text before the first section.
  const late = makeHome({ '.aws/credentials': `\r\n${BOM}[bom]\r\naws_access_key_id = x\r\n` });
  const result = await search(FILE_KEYS, late, { AWS_PROFILE: 'bom' });
  assert.equal(result.status, 1);
  assert.match(result.stderr, /credentials:2: /);
});

// What PowerShell 5.1's ">" writes: UTF-16LE after its byte-order mark.
const utf16 = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);

test('a shared file in UTF-16 is named as such, not blamed on its syntax', async () => {
  for (const name of ['credentials', 'config']) {
    const home = makeHome({
      [`.aws/${name}`]: utf16(
        `[${name === 'config' ? 'profile ' : ''}bom]\r\naws_access_key_id = ${FILE_KEYS.accessKeyId}\r\n` +
          `aws_secret_access_key = ${FILE_KEYS.secretAccessKey}\r\n`,
      ),
    });
    const result = await search(FILE_KEYS, home, { AWS_PROFILE: 'bom' });
    assert.equal(result.status, 1, name);
    assert.ok(result.stderr.includes(`${name} is UTF-16; save it as UTF-8`), result.stderr);
    assert.ok(!result.stderr.includes('section header'), result.stderr);
  }
});

test("a credential helper's output with a byte-order mark, or in UTF-16", async () => {
  const json = JSON.stringify({
    Version: 1,
    AccessKeyId: FILE_KEYS.accessKeyId,
    SecretAccessKey: FILE_KEYS.secretAccessKey,
  });
  const outputs = { bom: Buffer.from(BOM + json), utf16: utf16(json) };
  // The helper prints a file as it is: `type` under cmd.exe, node elsewhere.
  const home = makeHome({ 'bom.out': outputs.bom, 'utf16.out': outputs.utf16 });
  const helper = (name) =>
    windows
      ? `type "${hostPath(join(home, `${name}.out`))}"`
      : `"${process.execPath}" -e "process.stdout.write(require('fs').readFileSync(process.argv[1]))" ` +
        join(home, `${name}.out`);
  const config = (name) => ({ '.aws/config': `[profile helper]\ncredential_process = ${helper(name)}\n` });

  const withBom = makeHome(config('bom'));
  assertFoundWith(await search(FILE_KEYS, withBom, { AWS_PROFILE: 'helper' }), FILE_KEYS);

  // cmd.exe's `type` turns a UTF-16 file into the console's code page, so only a helper that
  // writes its bytes itself shows UTF-16 output.
  if (!windows) {
    const inUtf16 = makeHome(config('utf16'));
    const result = await search(FILE_KEYS, inUtf16, { AWS_PROFILE: 'helper' });
    assert.equal(result.status, 1);
    assert.ok(
      result.stderr.includes('credential_process output is UTF-16; the helper must write UTF-8'),
      result.stderr,
    );
  }
});
