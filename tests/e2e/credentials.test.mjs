// The binary finds its AWS credentials the way the AWS command line does: from a profile of
// the shared files, a credential_process, an IAM Identity Center login, an assumed role, a
// container endpoint and the EC2 instance metadata service. Each search goes through the
// signature-checking proxy, which must see the expected access key ID and a valid signature;
// the stand-ins for STS, the SSO portal and the metadata services are local HTTP servers that
// the binary reaches through the standard AWS settings. No secret may reach any output.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { credentialRig } from './lib/credential_rig.mjs';
import { hostPath, windows } from './lib/quillet.mjs';
import { managedRoot, org } from './lib/org.mjs';
import { verifyRequest } from './lib/sigv4_check.mjs';

const ACCOUNT = {
  account_id: '123456789012',
  account_label: 'creds-test',
  account_email: managedRoot('aws-creds'),
  account_owner_emails: new Set([org('xavier.owner')]),
  technical_emails: new Set([org('ops.team')]),
};
const ACCOUNT_LINE = `Account 123456789012 [creds-test] - root email [${ACCOUNT.account_email}]`;

const rig = credentialRig({ accounts: [ACCOUNT], homePrefix: 'quillet-creds-' });
const { cleanups, makeHome, secret } = rig;

const PROFILE_KEYS = {
  accessKeyId: 'AKIAE2EPROFILE000001',
  secretAccessKey: secret('e2e/profile/secret/never-printed-000000'),
};
const PROCESS_KEYS = {
  accessKeyId: 'ASIAE2EPROCESS000001',
  secretAccessKey: secret('e2e/process/secret/never-printed-000000'),
  sessionToken: secret('e2e-process-session-token-never-printed'),
};
const SSO_KEYS = {
  accessKeyId: 'ASIAE2ESSO0000000001',
  secretAccessKey: secret('e2e/sso/secret/never-printed-000000000'),
  sessionToken: secret('e2e-sso-session-token-never-printed'),
};
const ROLE_KEYS = {
  accessKeyId: 'ASIAE2EROLE000000001',
  secretAccessKey: secret('e2e/role/secret/never-printed-0000000'),
  sessionToken: secret('e2e-role-session-token-never-printed'),
};
const CONTAINER_KEYS = {
  accessKeyId: 'ASIAE2ECONTAINER0001',
  secretAccessKey: secret('e2e/container/secret/never-printed-000'),
  sessionToken: secret('e2e-container-session-token-never-printed'),
};
const INSTANCE_KEYS = {
  accessKeyId: 'ASIAE2EINSTANCE00001',
  secretAccessKey: secret('e2e/instance/secret/never-printed-0000'),
  sessionToken: secret('e2e-instance-session-token-never-printed'),
};
const SSO_ACCESS_TOKEN = secret('e2e-sso-access-token-never-printed');
const CONTAINER_AUTH = secret('e2e-container-authorization-never-printed');
const IMDS_TOKEN = secret('e2e-imds-session-token-never-printed');

// A local HTTP server answering with handler(req, body) -> { status, headers, body }.
async function startStandIn(handler) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      const body = Buffer.concat(chunks);
      requests.push({ method: req.method, url: req.url, headers: req.headers });
      const answer = await handler(req, body);
      res.writeHead(answer.status ?? 200, answer.headers ?? {});
      res.end(answer.body ?? '');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  cleanups.push(
    () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  );
  return { url, requests };
}

// Runs "contacts --search xavier" through a proxy that knows only `keys`, with the AWS home at
// `home` (the shared files are found under it as ~/.aws/...).
const search = (keys, home, extra = {}) =>
  rig.run(['contacts', '--search', 'xavier'], { keys, home, extra });

function assertFoundWith(result, keys) {
  rig.assertFoundWith(result, keys, ACCOUNT_LINE);
  for (const check of result.checks) assert.equal(check.region, 'us-east-1');
}

function stsXml(action, keys) {
  const expiration = new Date(Date.now() + 3600e3).toISOString();
  return (
    `<${action}Response xmlns="https://sts.amazonaws.com/doc/2011-06-15/"><${action}Result>` +
    `<Credentials><AccessKeyId>${keys.accessKeyId}</AccessKeyId>` +
    `<SecretAccessKey>${keys.secretAccessKey}</SecretAccessKey>` +
    `<SessionToken>${keys.sessionToken}</SessionToken><Expiration>${expiration}</Expiration>` +
    `</Credentials></${action}Result><ResponseMetadata><RequestId>e2e-sts</RequestId>` +
    `</ResponseMetadata></${action}Response>`
  );
}

function metadataJson(keys) {
  return JSON.stringify({
    Code: 'Success',
    AccessKeyId: keys.accessKeyId,
    SecretAccessKey: keys.secretAccessKey,
    Token: keys.sessionToken,
    Expiration: new Date(Date.now() + 3600e3).toISOString(),
  });
}

describe('credentials from the shared files', () => {
  test('a profile selected with AWS_PROFILE', async () => {
    const home = makeHome({
      '.aws/config': '[profile e2e]\nregion = eu-west-1\n',
      '.aws/credentials':
        `[e2e]\naws_access_key_id = ${PROFILE_KEYS.accessKeyId}\n` +
        `aws_secret_access_key = ${PROFILE_KEYS.secretAccessKey}\n`,
    });
    // Windows programs find the home directory in USERPROFILE (as wine and Windows set it).
    const where = windows ? { HOME: undefined, USERPROFILE: home } : {};
    assertFoundWith(await search(PROFILE_KEYS, home, { AWS_PROFILE: 'e2e', ...where }), PROFILE_KEYS);
  });

  test('credential_process, and its failure with its standard error shown', async () => {
    const helper = (body, code) =>
      `process.stderr.write(${JSON.stringify(code ? 'helper: not logged in' : '')});` +
      `process.stdout.write(${JSON.stringify(body)}); process.exit(${code});`;
    const good = JSON.stringify({
      Version: 1,
      AccessKeyId: PROCESS_KEYS.accessKeyId,
      SecretAccessKey: PROCESS_KEYS.secretAccessKey,
      SessionToken: PROCESS_KEYS.sessionToken,
      Expiration: new Date(Date.now() + 3600e3).toISOString(),
    });
    // On Windows the helpers are batch files, which cmd.exe runs.
    const batch = (body, code) =>
      `@echo off\r\n${code ? 'echo helper: not logged in 1>&2\r\n' : ''}` +
      `echo ${body}\r\nexit /b ${code}\r\n`;
    const home = windows
      ? makeHome({ 'good.cmd': batch(good, 0), 'bad.cmd': batch(good, 2) })
      : makeHome({ 'good.mjs': helper(good, 0), 'bad.mjs': helper(good, 2) });
    const command = (name) =>
      windows
        ? hostPath(join(home, `${name}.cmd`))
        : `"${process.execPath}" ${join(home, `${name}.mjs`)}`;
    writeFileSync(
      join(home, '.aws-config'),
      `[default]\ncredential_process = ${command('good')}\n` +
        `[profile broken]\ncredential_process = ${command('bad')}\n`,
    );
    const config = { AWS_CONFIG_FILE: join(home, '.aws-config') };
    assertFoundWith(await search(PROCESS_KEYS, home, config), PROCESS_KEYS);

    const broken = await search(PROCESS_KEYS, home, { ...config, AWS_PROFILE: 'broken' });
    assert.equal(broken.status, 1);
    assert.equal(broken.stdout, '');
    assert.match(
      broken.stderr,
      /credential_process exited with status 2; its standard error: helper: not logged in/,
    );
    assert.equal(broken.checks.length, 0);
  });

  test('an IAM Identity Center login cached by "aws sso login"', async () => {
    const portal = await startStandIn((req) => {
      const url = new URL(req.url, 'http://portal');
      const authorised = req.headers['x-amz-sso_bearer_token'] === SSO_ACCESS_TOKEN;
      if (
        req.method !== 'GET' ||
        url.pathname !== '/federation/credentials' ||
        url.searchParams.get('account_id') !== '123456789012' ||
        url.searchParams.get('role_name') !== 'ReadOnly'
      ) {
        return { status: 400, body: '{"message":"unexpected request"}' };
      }
      if (!authorised) {
        return {
          status: 401,
          headers: { 'x-amzn-errortype': 'UnauthorizedException' },
          body: '{"message":"Session token not found or invalid"}',
        };
      }
      const roleCredentials = {
        accessKeyId: SSO_KEYS.accessKeyId,
        secretAccessKey: SSO_KEYS.secretAccessKey,
        sessionToken: SSO_KEYS.sessionToken,
        expiration: Date.now() + 3600e3,
      };
      return { headers: { 'content-type': 'application/json' }, body: JSON.stringify({ roleCredentials }) };
    });
    const cacheFile = `.aws/sso/cache/${createHash('sha1').update('corp').digest('hex')}.json`;
    const token = (expiresAt) =>
      JSON.stringify({ accessToken: SSO_ACCESS_TOKEN, expiresAt, region: 'eu-west-1' });
    const config =
      '[profile sso]\nsso_session = corp\nsso_account_id = 123456789012\n' +
      'sso_role_name = ReadOnly\n[sso-session corp]\n' +
      'sso_start_url = https://corp.awsapps.com/start\nsso_region = eu-west-1\n';
    const env = { AWS_PROFILE: 'sso', AWS_ENDPOINT_URL_SSO: portal.url };

    const valid = makeHome({
      '.aws/config': config,
      [cacheFile]: token(new Date(Date.now() + 3600e3).toISOString()),
    });
    assertFoundWith(await search(SSO_KEYS, valid, env), SSO_KEYS);
    assert.equal(portal.requests.length, 1);

    const expired = makeHome({ '.aws/config': config, [cacheFile]: token('2020-01-01T00:00:00Z') });
    const refused = await search(SSO_KEYS, expired, env);
    assert.equal(refused.status, 1);
    assert.match(refused.stderr, /SSOTokenError: profile "sso": the IAM Identity Center token in /);
    assert.match(refused.stderr, /run "aws sso login --profile sso"/);
    assert.equal(refused.checks.length, 0);

    const missing = await search(SSO_KEYS, makeHome({ '.aws/config': config }), env);
    assert.equal(missing.status, 1);
    assert.match(missing.stderr, /does not exist; run "aws sso login --profile sso"/);
  });

  test('a role assumed from a source profile through STS', async () => {
    const stsChecks = [];
    const sts = await startStandIn(async (req, body) => {
      const check = await verifyRequest(
        { method: req.method, url: req.url, headers: req.headersDistinct, body },
        { credentials: [PROFILE_KEYS], region: 'eu-west-1', service: 'sts' },
      );
      const form = new URLSearchParams(body.toString());
      stsChecks.push({ check, form: Object.fromEntries(form) });
      if (!check.ok) return { status: 403, body: '<ErrorResponse><Error><Code>SignatureDoesNotMatch</Code></Error></ErrorResponse>' };
      return { headers: { 'content-type': 'text/xml' }, body: stsXml('AssumeRole', ROLE_KEYS) };
    });
    const home = makeHome({
      '.aws/config':
        '[profile ops]\nrole_arn = arn:aws:iam::123456789012:role/ops\nsource_profile = base\n' +
        'role_session_name = e2e-session\nexternal_id = e2e-external\nregion = eu-west-1\n',
      '.aws/credentials':
        `[base]\naws_access_key_id = ${PROFILE_KEYS.accessKeyId}\n` +
        `aws_secret_access_key = ${PROFILE_KEYS.secretAccessKey}\n`,
    });
    const env = { AWS_PROFILE: 'ops', AWS_ENDPOINT_URL_STS: sts.url };
    assertFoundWith(await search(ROLE_KEYS, home, env), ROLE_KEYS);
    assert.equal(stsChecks.length, 1);
    assert.ok(stsChecks[0].check.ok, stsChecks[0].check.reason);
    assert.deepEqual(stsChecks[0].form, {
      Action: 'AssumeRole',
      Version: '2011-06-15',
      RoleArn: 'arn:aws:iam::123456789012:role/ops',
      RoleSessionName: 'e2e-session',
      ExternalId: 'e2e-external',
    });
  });
});

// As the AWS command line on Windows: the AWS files are under %USERPROFILE% whatever HOME says
// (Git for Windows, MSYS and logon scripts often point HOME at another drive).
describe('Windows: the AWS files under USERPROFILE', {
  skip: !windows && 'a rule of the Windows build',
}, () => {
  test('keys from USERPROFILE, not from a HOME that holds other keys', async () => {
    const profile = makeHome({
      '.aws/credentials':
        `[e2e]\naws_access_key_id = ${PROFILE_KEYS.accessKeyId}\n` +
        `aws_secret_access_key = ${PROFILE_KEYS.secretAccessKey}\n`,
    });
    const elsewhere = makeHome({
      '.aws/credentials':
        '[e2e]\naws_access_key_id = AKIAE2EHOMEDRIVE0001\n' +
        `aws_secret_access_key = ${secret('e2e/home-drive/secret/never-printed-00')}\n`,
    });
    const env = { AWS_PROFILE: 'e2e', USERPROFILE: profile };
    assertFoundWith(await search(PROFILE_KEYS, elsewhere, env), PROFILE_KEYS);
  });

  test('the files, and ~ in their variables, are named with backslashes only', async () => {
    const profile = makeHome();
    // A home such as H:\ ends in a backslash; it is not doubled.
    const env = {
      AWS_PROFILE: 'ghost',
      USERPROFILE: `${hostPath(profile)}\\`,
      AWS_SHARED_CREDENTIALS_FILE: '~/creds/file',
    };
    const r = await search(PROFILE_KEYS, makeHome(), env);
    assert.equal(r.status, 1);
    const where = hostPath(profile);
    assert.ok(
      r.stderr.includes(
        `the profile "ghost" does not exist in ${where}\\.aws\\config or ${where}\\creds\\file\n`,
      ),
      r.stderr,
    );
  });
});

describe('credentials from the machine', () => {
  test('a container credentials endpoint on loopback', async () => {
    const endpoint = await startStandIn((req) =>
      req.headers.authorization === CONTAINER_AUTH
        ? { headers: { 'content-type': 'application/json' }, body: metadataJson(CONTAINER_KEYS) }
        : { status: 401, body: '{"message":"no"}' },
    );
    const home = makeHome({ 'auth-token': CONTAINER_AUTH });
    const env = {
      AWS_CONTAINER_CREDENTIALS_FULL_URI: `${endpoint.url}/v1/credentials`,
      AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE: join(home, 'auth-token'),
    };
    assertFoundWith(await search(CONTAINER_KEYS, home, env), CONTAINER_KEYS);
  });

  test('the EC2 instance metadata service, version 2', async () => {
    const imds = await startStandIn((req) => {
      if (req.method === 'PUT' && req.url === '/latest/api/token') {
        return req.headers['x-aws-ec2-metadata-token-ttl-seconds']
          ? { body: IMDS_TOKEN }
          : { status: 400 };
      }
      if (req.headers['x-aws-ec2-metadata-token'] !== IMDS_TOKEN) return { status: 401 };
      if (req.url === '/latest/meta-data/iam/security-credentials/') return { body: 'e2e-role' };
      if (req.url === '/latest/meta-data/iam/security-credentials/e2e-role') {
        return { body: metadataJson(INSTANCE_KEYS) };
      }
      return { status: 404 };
    });
    const env = {
      AWS_EC2_METADATA_DISABLED: undefined,
      AWS_EC2_METADATA_SERVICE_ENDPOINT: imds.url,
    };
    assertFoundWith(await search(INSTANCE_KEYS, makeHome(), env), INSTANCE_KEYS);
    assert.deepEqual(
      imds.requests.map((r) => `${r.method} ${r.url}`),
      [
        'PUT /latest/api/token',
        'GET /latest/meta-data/iam/security-credentials/',
        'GET /latest/meta-data/iam/security-credentials/e2e-role',
      ],
    );
  });
});

describe('failures', () => {
  test('no credentials anywhere: every source says why, exit 1', async () => {
    const result = await search(PROFILE_KEYS, makeHome());
    assert.equal(result.status, 1);
    assert.equal(result.stdout, '');
    assert.equal(result.checks.length, 0);
    for (const line of [
      'NoCredentialProviders: no valid providers in chain',
      '\tenvironment: AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set',
      '\tweb identity: AWS_WEB_IDENTITY_TOKEN_FILE and AWS_ROLE_ARN are not set',
      '\tprofile "default": it is in neither ',
      '\tcontainer: AWS_CONTAINER_CREDENTIALS_RELATIVE_URI and AWS_CONTAINER_CREDENTIALS_FULL_URI are not set',
      '\tEC2 instance metadata: AWS_EC2_METADATA_DISABLED is true',
    ]) {
      assert.ok(result.stderr.includes(line), `${JSON.stringify(line)} in ${result.stderr}`);
    }
  });

  test('AWS_PROFILE naming a profile in neither file is fatal', async () => {
    const home = makeHome({ '.aws/config': '[profile dev]\nregion = eu-west-1\n' });
    const result = await search(PROFILE_KEYS, home, { AWS_PROFILE: 'ghost' });
    assert.equal(result.status, 1);
    assert.equal(result.stdout, '');
    assert.match(
      result.stderr,
      /^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} ConfigurationError: the profile "ghost" does not exist in /m,
    );
    assert.equal(result.checks.length, 0);
  });

  test('no secret reached any output', () => rig.assertNoSecretShown());
});
