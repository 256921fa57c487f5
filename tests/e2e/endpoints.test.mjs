// Which DynamoDB host the binary chooses: the account's own endpoint when the credentials name
// their account (as the AWS SDKs do by default), the regional one otherwise, a configured URL as
// it is. Each run goes through a recording proxy (HTTPS_PROXY), which sees the CONNECT host and
// refuses it, so nothing leaves the machine; the credential sources that must be asked (SSO,
// STS, a container endpoint, Sign-In) are plain-HTTP stand-ins on loopback, reached directly.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, generateKeyPairSync } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { startRecordingProxy } from './lib/recording_proxy.mjs';
import { baseEnv, hostPath, runAsync, stripLogPrefixes, windows } from './lib/quillet.mjs';
import { makeHome as makeHomeIn } from './lib/home.mjs';

const ACCOUNT = '111122223333';
const ACCOUNT_HOST = `${ACCOUNT}.ddb.us-east-1.amazonaws.com:443`;
const REGIONAL_HOST = 'dynamodb.us-east-1.amazonaws.com:443';
const KEYS = { accessKeyId: 'AKIAE2EENDPOINTS0001', secretAccessKey: 'e2e/endpoints/secret/never-printed' };

const cleanups = [];
let proxy;
let standIn;

before(async () => {
  proxy = await startRecordingProxy();
  standIn = await startStandIn();
});
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
  await proxy.stop();
  await new Promise((resolve) => {
    standIn.server.close(() => resolve());
    standIn.server.closeAllConnections();
  });
});

const expiration = () => new Date(Date.now() + 3600e3).toISOString();
const withToken = { ...KEYS, sessionToken: 'e2e-endpoints-session' };

// One loopback server for every credential source that answers over HTTP: the SSO portal, STS,
// the container endpoint and Sign-In; each names the account its own way.
async function startStandIn() {
  const server = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      const json = (body) => res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify(body));
      if (req.url.startsWith('/federation/credentials')) {
        return json({ roleCredentials: { ...withToken, expiration: Date.now() + 3600e3 } });
      }
      if (req.url === '/container') {
        return json({
          AccessKeyId: KEYS.accessKeyId,
          SecretAccessKey: KEYS.secretAccessKey,
          Token: 'e2e-endpoints-session',
          Expiration: expiration(),
          AccountId: ACCOUNT,
        });
      }
      if (req.url === '/sts/') {
        return res.writeHead(200, { 'content-type': 'text/xml' }).end(
          '<AssumeRoleResponse><AssumeRoleResult><Credentials>' +
            `<AccessKeyId>${KEYS.accessKeyId}</AccessKeyId><SecretAccessKey>${KEYS.secretAccessKey}` +
            '</SecretAccessKey><SessionToken>t</SessionToken>' +
            `<Expiration>${expiration()}</Expiration></Credentials><AssumedRoleUser>` +
            `<Arn>arn:aws:sts::${ACCOUNT}:assumed-role/ops/e2e</Arn>` +
            '<AssumedRoleId>AROAE2E:e2e</AssumedRoleId></AssumedRoleUser>' +
            '</AssumeRoleResult></AssumeRoleResponse>',
        );
      }
      res.writeHead(404).end();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}` };
}

function makeHome(files = {}) {
  return makeHomeIn(cleanups, 'quillet-endpoints-', files);
}

// Runs a search through the recording proxy; gives the run and the hosts it asked for.
async function hostsOf(extra, home = makeHome()) {
  const before = proxy.hosts.length;
  const env = baseEnv({
    ...(windows ? { USERPROFILE: home } : { HOME: home }),
    AWS_EC2_METADATA_DISABLED: 'true',
    AWS_MAX_ATTEMPTS: '1',
    HTTPS_PROXY: proxy.url,
    NO_PROXY: '127.0.0.1',
    ...extra,
  });
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete env[name];
  const result = await runAsync(['contacts', '--search', 'x'], { env, timeoutMs: 60000 });
  await proxy.settled();
  assert.ok(!result.stderr.includes(KEYS.secretAccessKey));
  // Every scan segment opens its own connection to the one host chosen: each host is listed
  // once, in the order first asked for.
  return { ...result, hosts: [...new Set(proxy.hosts.slice(before))] };
}

const envKeys = { AWS_ACCESS_KEY_ID: KEYS.accessKeyId, AWS_SECRET_ACCESS_KEY: KEYS.secretAccessKey };

describe('account endpoints from each source that names the account', () => {
  test('environment keys with AWS_ACCOUNT_ID, and without', async () => {
    assert.deepEqual((await hostsOf({ ...envKeys, AWS_ACCOUNT_ID: ACCOUNT })).hosts, [ACCOUNT_HOST]);
    assert.deepEqual((await hostsOf(envKeys)).hosts, [REGIONAL_HOST]);
  });

  test('static keys with aws_account_id, and credential_process with AccountId', async () => {
    const output = JSON.stringify({
      Version: 1,
      AccessKeyId: KEYS.accessKeyId,
      SecretAccessKey: KEYS.secretAccessKey,
      AccountId: ACCOUNT,
    });
    const home = windows
      ? makeHome({ 'creds.cmd': `@echo off\r\necho ${output}\r\n` })
      : makeHome({ 'creds.mjs': `process.stdout.write(${JSON.stringify(output)});` });
    const command = windows ? hostPath(join(home, 'creds.cmd')) : `"${process.execPath}" ${join(home, 'creds.mjs')}`;
    writeFileSync(
      join(home, 'config'),
      `[profile keys]\naws_access_key_id = ${KEYS.accessKeyId}\n` +
        `aws_secret_access_key = ${KEYS.secretAccessKey}\naws_account_id = ${ACCOUNT}\n` +
        `[profile process]\ncredential_process = ${command}\n`,
    );
    const config = { AWS_CONFIG_FILE: join(home, 'config'), AWS_SHARED_CREDENTIALS_FILE: join(home, 'none') };
    for (const profile of ['keys', 'process']) {
      const result = await hostsOf({ ...config, AWS_PROFILE: profile }, home);
      assert.deepEqual(result.hosts, [ACCOUNT_HOST], `${profile}: ${result.stderr}`);
    }
  });

  test('IAM Identity Center, an assumed role and a container endpoint', async () => {
    const cacheFile = `.aws/sso/cache/${createHash('sha1').update('corp').digest('hex')}.json`;
    const home = makeHome({
      '.aws/config':
        `[profile sso]\nsso_session = corp\nsso_account_id = ${ACCOUNT}\nsso_role_name = Ops\n` +
        '[sso-session corp]\nsso_start_url = https://corp.awsapps.com/start\nsso_region = us-east-1\n' +
        `[profile role]\nrole_arn = arn:aws:iam::${ACCOUNT}:role/ops\nsource_profile = base\n`,
      '.aws/credentials': `[base]\naws_access_key_id = AKIABASE\naws_secret_access_key = base/secret\n`,
      [cacheFile]: JSON.stringify({ accessToken: 'e2e-sso-token', expiresAt: expiration() }),
    });
    const cases = [
      { AWS_PROFILE: 'sso', AWS_ENDPOINT_URL_SSO: standIn.url },
      { AWS_PROFILE: 'role', AWS_ENDPOINT_URL_STS: `${standIn.url}/sts/` },
      { AWS_CONTAINER_CREDENTIALS_FULL_URI: `${standIn.url}/container` },
    ];
    for (const extra of cases) {
      const result = await hostsOf(extra, home);
      assert.deepEqual(result.hosts, [ACCOUNT_HOST], `${JSON.stringify(extra)}: ${result.stderr}`);
    }
  });

  test('a console sign-in session', async () => {
    const session = `arn:aws:iam::${ACCOUNT}:user/Op`;
    const { privateKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
    const home = makeHome({
      '.aws/config': `[profile console]\nlogin_session = ${session}\nregion = us-east-1\n`,
      [`.aws/login/cache/${createHash('sha256').update(session).digest('hex')}.json`]: JSON.stringify({
        accessToken: { ...withToken, accountId: ACCOUNT, expiresAt: expiration().replace(/\.\d+Z/, 'Z') },
        clientId: 'arn:aws:signin:::devtools/same-device',
        refreshToken: 'e2e-refresh',
        dpopKey: privateKey.export({ type: 'sec1', format: 'pem' }),
      }),
    });
    assert.deepEqual((await hostsOf({ AWS_PROFILE: 'console' }, home)).hosts, [ACCOUNT_HOST]);
  });
});

describe('settings that change the choice', () => {
  const account = { ...envKeys, AWS_ACCOUNT_ID: ACCOUNT };

  test('a configured endpoint URL is used as it is', async () => {
    for (const mode of ['preferred', 'required']) {
      const result = await hostsOf({
        ...account,
        AWS_ACCOUNT_ID_ENDPOINT_MODE: mode,
        AWS_ENDPOINT_URL_DYNAMODB: 'https://ddb.example.test:8443',
      });
      assert.deepEqual(result.hosts, ['ddb.example.test:8443'], mode);
    }
  });

  test('disabled, dual-stack, FIPS and the config file setting', async () => {
    const home = makeHome({ '.aws/config': '[default]\naccount_id_endpoint_mode = disabled\n' });
    const cases = [
      [{ AWS_ACCOUNT_ID_ENDPOINT_MODE: 'disabled' }, REGIONAL_HOST],
      [{ AWS_USE_DUALSTACK_ENDPOINT: 'true' }, `${ACCOUNT}.ddb.us-east-1.api.aws:443`],
      [{ AWS_USE_FIPS_ENDPOINT: 'true' }, 'dynamodb-fips.us-east-1.amazonaws.com:443'],
    ];
    for (const [extra, host] of cases) {
      assert.deepEqual((await hostsOf({ ...account, ...extra })).hosts, [host], JSON.stringify(extra));
    }
    assert.deepEqual((await hostsOf(account, home)).hosts, [REGIONAL_HOST]);
  });

  test('required: an error before any request when it cannot be met', async () => {
    const cases = [
      [envKeys, 'AccountIdEndpointMode is required but no AccountID was provided or able to be loaded'],
      [
        { ...account, AWS_USE_FIPS_ENDPOINT: 'true' },
        'Invalid Configuration: AccountIdEndpointMode is required and FIPS is enabled, but FIPS ' +
          'account endpoints are not supported',
      ],
      [{ ...envKeys, AWS_ACCOUNT_ID: 'not/a/label' }, 'Credentials-sourced account ID parameter is invalid'],
    ];
    for (const [extra, message] of cases) {
      const result = await hostsOf({ ...extra, AWS_ACCOUNT_ID_ENDPOINT_MODE: 'required' });
      assert.equal(result.status, 1);
      assert.ok(stripLogPrefixes(result.stderr).includes(`ConfigurationError: ${message}`), result.stderr);
      assert.deepEqual(result.hosts, []);
    }
    const refused = await hostsOf({ ...account, AWS_ACCOUNT_ID_ENDPOINT_MODE: 'sometimes' });
    assert.equal(refused.status, 1);
    assert.match(refused.stderr, /AWS_ACCOUNT_ID_ENDPOINT_MODE must be preferred, disabled or required, not "sometimes"/);
  });
});
