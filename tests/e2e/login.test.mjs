// Console sign-in ("aws login") end to end: a profile whose only credentials are a
// login_session cached under ~/.aws/login/cache. The Sign-In stand-in checks each refresh on
// its own (body, no Authorization, the DPoP proof verified with WebCrypto) and DynamoDB is
// reached through the signature-checking proxy, which must see the expected keys. No secret of
// the cache file, the refresh or the keys may reach any output.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, generateKeyPairSync } from 'node:crypto';
import {
  chownSync,
  lstatSync,
  mkdirSync,
  readFileSync,
  readlinkSync,
  readdirSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from 'node:fs';
import http from 'node:http';
import { join } from 'node:path';
import { getItem } from './lib/dynamodb.mjs';
import { credentialRig } from './lib/credential_rig.mjs';
import { newCredentials, signInError, startSignInStandIn } from './lib/signin_standin.mjs';
import { hostPath, windows } from './lib/quillet.mjs';
import { managedRoot, org } from './lib/org.mjs';
import { verifyRequest } from './lib/sigv4_check.mjs';

const ACCOUNT_ID = '123456789012';
const SESSION = `arn:aws:iam::${ACCOUNT_ID}:user/Operator`;
const ACCOUNT = {
  account_id: ACCOUNT_ID,
  account_label: 'login-test',
  account_email: managedRoot('aws-login'),
  account_owner_emails: new Set([org('xavier.owner')]),
  technical_emails: new Set([org('ops.team')]),
};
const ACCOUNT_LINE = `Account ${ACCOUNT_ID} [login-test] - root email [${ACCOUNT.account_email}]`;

const rig = credentialRig({ accounts: [ACCOUNT], homePrefix: 'quillet-login-' });
const { cleanups, secret } = rig;

const CACHED_KEYS = {
  accessKeyId: 'ASIAE2ELOGINCACHED01',
  secretAccessKey: secret('e2e/login/cached/secret/never-printed00'),
  sessionToken: secret('e2e-login-cached-session-never-printed'),
};
const RENEWED_KEYS = {
  accessKeyId: 'ASIAE2ELOGINRENEWED1',
  secretAccessKey: secret('e2e/login/renewed/secret/never-printed0'),
  sessionToken: secret('e2e-login-renewed-session-never-printed'),
};
const ROLE_KEYS = {
  accessKeyId: 'ASIAE2ELOGINROLE0001',
  secretAccessKey: secret('e2e/login/role/secret/never-printed000'),
  sessionToken: secret('e2e-login-role-session-never-printed'),
};
const CACHED_REFRESH = secret('e2e-login-refresh-token-cached');
const RENEWED_REFRESH = secret('e2e-login-refresh-token-renewed');
const CLIENT_ID = 'arn:aws:signin:::devtools/same-device';

// The key "aws login" made for the session (SEC1, as it writes it); a PKCS#8 one also serves.
function dpopKey(type = 'sec1') {
  const { privateKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
  return secret(privateKey.export({ type, format: 'pem' }));
}

const CACHE_NAME = `${createHash('sha256').update(SESSION).digest('hex')}.json`;

// The cache file as "aws login" writes it, with members the refresh must keep.
function cacheFile({ expiresInMs, key, keys = CACHED_KEYS, refreshToken = CACHED_REFRESH }) {
  return {
    accessToken: { ...keys, accountId: ACCOUNT_ID, expiresAt: isoSeconds(Date.now() + expiresInMs) },
    tokenType: 'urn:aws:params:oauth:token-type:access_token_sigv4',
    clientId: CLIENT_ID,
    refreshToken,
    idToken: 'e2e.id.token',
    dpopKey: key,
    signInRegion: 'eu-west-1',
    futureMember: { kept: [1, true, 'é'] },
  };
}

function isoSeconds(ms) {
  return new Date(ms).toISOString().replace(/\.\d{3}Z$/, 'Z');
}

const CONFIG =
  `[profile console]\nlogin_session = ${SESSION}\nregion = eu-west-1\n` +
  `[profile ops]\nrole_arn = arn:aws:iam::${ACCOUNT_ID}:role/ops\nsource_profile = console\n` +
  'role_session_name = e2e-login\nregion = eu-west-1\n';

// A home directory with the shared config and, unless cache is null, the session's cache file.
function makeHome(cache) {
  const home = rig.makeHome({ '.aws/config': CONFIG });
  mkdirSync(join(home, '.aws', 'login', 'cache'), { recursive: true });
  const path = join(home, '.aws', 'login', 'cache', CACHE_NAME);
  if (cache !== null) writeFileSync(path, typeof cache === 'string' ? cache : JSON.stringify(cache), { mode: 0o600 });
  return { home, path };
}

async function standIn(key, answers) {
  const signin = await startSignInStandIn({
    expect: () => ({ clientId: CLIENT_ID, refreshToken: CACHED_REFRESH, dpopKey: key }),
    answers,
  });
  cleanups.push(() => signin.stop());
  return signin;
}

// Runs quillet with `args` as profile `profile`, HOME at `home`, DynamoDB behind a proxy that
// knows `keys`, and the Sign-In service at `signinUrl`.
function quillet(args, { home, keys, signinUrl, profile = 'console', extra = {} }) {
  return rig.run(args, {
    keys,
    home,
    extra: { AWS_PROFILE: profile, AWS_ENDPOINT_URL_SIGNIN: signinUrl, ...extra },
    timeoutMs: 60000,
  });
}

const search = (options) => quillet(['contacts', '--search', 'xavier'], options);

const assertFoundWith = (result, keys) => rig.assertFoundWith(result, keys, ACCOUNT_LINE);

describe('a console sign-in session', () => {
  test('fresh keys are used without asking Sign-In', async () => {
    const key = dpopKey();
    const cache = cacheFile({ expiresInMs: 10 * 60e3, key });
    const { home, path } = makeHome(cache);
    const signin = await standIn(key, [newCredentials(RENEWED_KEYS, RENEWED_REFRESH)]);
    assertFoundWith(await search({ home, keys: CACHED_KEYS, signinUrl: signin.url }), CACHED_KEYS);
    assert.equal(signin.checks.length, 0);
    assert.deepEqual(JSON.parse(readFileSync(path, 'utf8')), cache);
  });

  test('expiring keys are renewed, written back, and then used by the next run', async () => {
    for (const type of ['sec1', 'pkcs8']) {
      const key = dpopKey(type);
      const cache = cacheFile({ expiresInMs: 2 * 60e3, key });
      const { home, path } = makeHome(cache);
      const signin = await standIn(key, [newCredentials(RENEWED_KEYS, RENEWED_REFRESH)]);
      const started = Date.now();
      assertFoundWith(await search({ home, keys: RENEWED_KEYS, signinUrl: signin.url }), RENEWED_KEYS);
      assert.equal(signin.checks.length, 1, type);
      assert.deepEqual(signin.checks[0].problems, [], type);

      const stored = JSON.parse(readFileSync(path, 'utf8'));
      const { expiresAt, ...renewed } = stored.accessToken;
      assert.deepEqual(renewed, { ...RENEWED_KEYS, accountId: ACCOUNT_ID });
      assert.match(expiresAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
      const lifetime = Date.parse(expiresAt) - started;
      assert.ok(lifetime > 890e3 && lifetime <= 961e3, `${expiresAt} is not 15 minutes on`);
      assert.deepEqual({ ...stored, accessToken: undefined, refreshToken: undefined }, {
        ...cache,
        accessToken: undefined,
        refreshToken: undefined,
      });
      assert.equal(stored.refreshToken, RENEWED_REFRESH);
      if (!windows) assert.equal(statSync(path).mode & 0o777, 0o600);

      // A second process finds the renewed keys and does not renew them again.
      assertFoundWith(await search({ home, keys: RENEWED_KEYS, signinUrl: signin.url }), RENEWED_KEYS);
      assert.equal(signin.checks.length, 1, type);
    }
  });

  // Sign-In spends a refresh token once. Two runs that find the keys expiring at the same time
  // take turns: the first renews them while the second waits for the session's lock, then reads
  // the renewed keys instead of spending the old refresh token again.
  test('two runs at once renew the session once, and both succeed', async () => {
    const key = dpopKey();
    const { home, path } = makeHome(cacheFile({ expiresInMs: 60e3, key }));
    const signin = await standIn(key, [
      { ...newCredentials(RENEWED_KEYS, RENEWED_REFRESH), delayMs: 2000 },
      signInError(401, 'TOKEN_EXPIRED'),
    ]);
    const options = { home, keys: RENEWED_KEYS, signinUrl: signin.url };
    const runs = await Promise.all([search(options), search(options)]);
    for (const result of runs) {
      assertFoundWith(result, RENEWED_KEYS);
      assert.ok(!result.stderr.includes('without its lock'), result.stderr);
    }
    assert.equal(signin.checks.length, 1);
    assert.equal(JSON.parse(readFileSync(path, 'utf8')).refreshToken, RENEWED_REFRESH);
  });

  // Sign-In answers the first run only after the second stopped waiting for the lock: the
  // second renews without it, is refused (the first run spent the refresh token), waits for the
  // lock again and then finds the keys the first run wrote.
  test('a run refused after renewing without the lock uses the keys the other run wrote', async () => {
    const key = dpopKey();
    const { home, path } = makeHome(cacheFile({ expiresInMs: 60e3, key }));
    const signin = await standIn(key, [
      { ...newCredentials(RENEWED_KEYS, RENEWED_REFRESH), delayMs: 7000 },
      signInError(401, 'TOKEN_EXPIRED'),
    ]);
    const options = { home, keys: RENEWED_KEYS, signinUrl: signin.url };
    const runs = await Promise.all([search(options), search(options)]);
    for (const result of runs) assertFoundWith(result, RENEWED_KEYS);
    assert.equal(runs.filter((result) => result.stderr.includes('without its lock')).length, 1);
    assert.equal(signin.checks.length, 2);
    assert.equal(JSON.parse(readFileSync(path, 'utf8')).refreshToken, RENEWED_REFRESH);
  });

  test('adds and removes contacts with nothing but the session', async () => {
    const key = dpopKey();
    const { home } = makeHome(cacheFile({ expiresInMs: 60e3, key }));
    const signin = await standIn(key, [newCredentials(RENEWED_KEYS, RENEWED_REFRESH)]);
    const options = { home, keys: RENEWED_KEYS, signinUrl: signin.url };
    const added = await quillet(['contacts', '-a', ACCOUNT_ID, '--add', '-t', org('login.added')], options);
    assert.equal(added.status, 0, added.stderr);
    assert.deepEqual([...(await getItem(rig.db.client, ACCOUNT_ID)).technical_emails].sort(), [
      org('login.added'),
      org('ops.team'),
    ]);
    const removed = await quillet(['contacts', '-a', ACCOUNT_ID, '--remove', '-t', org('login.added')], options);
    assert.equal(removed.status, 0, removed.stderr);
    assert.deepEqual([...(await getItem(rig.db.client, ACCOUNT_ID)).technical_emails], [org('ops.team')]);
    for (const run of [added, removed]) {
      for (const check of run.checks) assert.equal(check.accessKeyId, RENEWED_KEYS.accessKeyId);
    }
    assert.equal(signin.checks.length, 1);
  });

  test("each refusal of Sign-In gets the AWS command line's words", async () => {
    const cases = [
      [401, 'TOKEN_EXPIRED', "Your session has expired. Please reauthenticate using 'aws login'."],
      [
        403,
        'USER_CREDENTIALS_CHANGED',
        'Unable to refresh login credentials because of a change in your password. Please ' +
          "reauthenticate with your new password using 'aws login'.",
      ],
      [
        403,
        'INSUFFICIENT_PERMISSIONS',
        'Unable to create or refresh login credentials due to insufficient permissions. You may ' +
          "be missing permission for the 'signin:CreateOAuth2Token' action.",
      ],
      [
        400,
        'INVALID_REQUEST',
        'An unspecified error happened when resolving AWS credentials or refreshing a login ' +
          'session profile.',
      ],
    ];
    for (const [status, code, words] of cases) {
      const key = dpopKey();
      const cache = JSON.stringify(cacheFile({ expiresInMs: -60e3, key }));
      const { home, path } = makeHome(cache);
      const signin = await standIn(key, [signInError(status, code)]);
      const result = await search({ home, keys: RENEWED_KEYS, signinUrl: signin.url });
      assert.equal(result.status, 1, code);
      assert.equal(result.stdout, '');
      assert.ok(result.stderr.includes(`LoginSessionError: profile "console": ${words}`), result.stderr);
      assert.ok(result.stderr.includes(`caused by: ${code}: stand-in refuses: ${code}`), result.stderr);
      assert.equal(result.checks.length, 0, 'DynamoDB was reached');
      assert.deepEqual(signin.checks.map((c) => c.problems), [[]], code);
      assert.equal(readFileSync(path, 'utf8'), cache, 'a refused refresh changed the file');
    }
  });

  test('a role assumed with the session as its source profile', async () => {
    const key = dpopKey();
    const { home } = makeHome(cacheFile({ expiresInMs: 60e3, key }));
    const signin = await standIn(key, [newCredentials(RENEWED_KEYS, RENEWED_REFRESH)]);
    const stsChecks = [];
    const sts = http.createServer((req, res) => {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', async () => {
        const body = Buffer.concat(chunks);
        const check = await verifyRequest(
          { method: req.method, url: req.url, headers: req.headersDistinct, body },
          { credentials: [RENEWED_KEYS], region: 'eu-west-1', service: 'sts' },
        );
        stsChecks.push(check);
        if (!check.ok) return res.writeHead(403).end();
        const expiration = new Date(Date.now() + 3600e3).toISOString();
        res.writeHead(200, { 'content-type': 'text/xml' }).end(
          '<AssumeRoleResponse><AssumeRoleResult><Credentials>' +
            `<AccessKeyId>${ROLE_KEYS.accessKeyId}</AccessKeyId>` +
            `<SecretAccessKey>${ROLE_KEYS.secretAccessKey}</SecretAccessKey>` +
            `<SessionToken>${ROLE_KEYS.sessionToken}</SessionToken>` +
            `<Expiration>${expiration}</Expiration></Credentials></AssumeRoleResult>` +
            '</AssumeRoleResponse>',
        );
      });
    });
    await new Promise((resolve) => sts.listen(0, '127.0.0.1', resolve));
    cleanups.push(() => new Promise((resolve) => sts.close(() => resolve())));
    const result = await search({
      home,
      keys: ROLE_KEYS,
      signinUrl: signin.url,
      profile: 'ops',
      extra: { AWS_ENDPOINT_URL_STS: `http://127.0.0.1:${sts.address().port}` },
    });
    assertFoundWith(result, ROLE_KEYS);
    assert.equal(signin.checks.length, 1);
    assert.equal(stsChecks.length, 1);
    assert.ok(stsChecks[0].ok, stsChecks[0].reason);
  });

  test('a missing or incomplete cache file is named with what it lacks', async () => {
    const key = dpopKey();
    const signin = await standIn(key, [newCredentials(RENEWED_KEYS, RENEWED_REFRESH)]);
    const partial = cacheFile({ expiresInMs: 60e3, key });
    delete partial.accessToken.accountId;
    delete partial.dpopKey;
    for (const [cache, want] of [
      [null, 'does not exist; run "aws login --profile console" to sign in again'],
      ['{"accessToken": ', 'is not a JSON object'],
      [partial, 'lacks or has malformed accessToken.accountId, dpopKey'],
    ]) {
      const { home } = makeHome(cache);
      const result = await search({ home, keys: RENEWED_KEYS, signinUrl: signin.url });
      assert.equal(result.status, 1);
      assert.match(result.stderr, /LoginSessionError: profile "console": the login cache file /);
      assert.ok(result.stderr.includes(CACHE_NAME), result.stderr);
      assert.ok(result.stderr.includes(want), result.stderr);
      assert.equal(result.checks.length, 0);
    }
    assert.equal(signin.checks.length, 0);
  });

  test('no secret reached any output', () => rig.assertNoSecretShown());
});

// The cache file is rewritten where and whose it is.
describe('a cache file kept elsewhere or by another user', { skip: windows && 'POSIX only' }, () => {
  const renew = async (home, key) => {
    const signin = await standIn(key, [newCredentials(RENEWED_KEYS, RENEWED_REFRESH)]);
    const result = await search({ home, keys: RENEWED_KEYS, signinUrl: signin.url });
    assertFoundWith(result, RENEWED_KEYS);
    assert.ok(!result.stderr.includes('cannot be saved'), result.stderr);
    return result;
  };

  // Dotfiles kept in a folder of their own, linked into place.
  test('through a symbolic link, the file it leads to is renewed and the link kept', async () => {
    const key = dpopKey();
    const { home, path } = makeHome(null);
    const kept = join(home, 'dotfiles', 'login.json');
    mkdirSync(join(home, 'dotfiles'));
    writeFileSync(kept, JSON.stringify(cacheFile({ expiresInMs: 60e3, key })), { mode: 0o600 });
    symlinkSync('../../../dotfiles/login.json', path);
    await renew(home, key);
    assert.ok(lstatSync(path).isSymbolicLink());
    assert.equal(readlinkSync(path), '../../../dotfiles/login.json');
    assert.equal(JSON.parse(readFileSync(kept, 'utf8')).refreshToken, RENEWED_REFRESH);
    assert.deepEqual(readdirSync(join(home, 'dotfiles')), ['login.json']);
  });

  // sudo -E keeps HOME: the user's cache file and its lock stay the user's.
  test("a run as root keeps the user's file and lock theirs", { skip: process.getuid?.() !== 0 && 'needs root' }, async () => {
    const key = dpopKey();
    const { home, path } = makeHome(cacheFile({ expiresInMs: 60e3, key }));
    const nobody = 65534;
    for (const owned of ['.aws', '.aws/login', '.aws/login/cache', `.aws/login/cache/${CACHE_NAME}`]) {
      chownSync(join(home, owned), nobody, nobody);
    }
    await renew(home, key);
    assert.equal(JSON.parse(readFileSync(path, 'utf8')).refreshToken, RENEWED_REFRESH);
    for (const file of [path, `${path}.lock`]) {
      const { uid, gid, mode } = statSync(file);
      assert.deepEqual({ uid, gid, mode: mode & 0o777 }, { uid: nobody, gid: nobody, mode: 0o600 }, file);
    }
  });
});

// Windows will not rename over a file that another process has open, as a reader of the same
// cache has it for a moment; the launcher of the Windows tests holds the file open meanwhile
// (QUILLET_WINE_HOLD). Sign-In has already spent the old refresh token by then.
describe('a cache file that another process has open', { skip: !windows && 'Windows only' }, () => {
  const held = (path, ms) => ({ QUILLET_WINE_HOLD: `${ms},${hostPath(path)}` });

  test('briefly: the renewal is saved once the reader lets go', async () => {
    const key = dpopKey();
    const { home, path } = makeHome(cacheFile({ expiresInMs: 60e3, key }));
    const signin = await standIn(key, [newCredentials(RENEWED_KEYS, RENEWED_REFRESH)]);
    const options = { home, keys: RENEWED_KEYS, signinUrl: signin.url, extra: held(path, 1500) };
    const result = await search(options);
    assertFoundWith(result, RENEWED_KEYS);
    assert.ok(!result.stderr.includes('cannot be saved'), result.stderr);
    assert.equal(JSON.parse(readFileSync(path, 'utf8')).refreshToken, RENEWED_REFRESH);
  });

  // A backup tool or a scanner may hold the file without sharing it: the read waits for it as
  // the write-back does, and a file held throughout is named as such, with no advice to sign in.
  test('without sharing, briefly: the read waits for it', async () => {
    const key = dpopKey();
    const { home, path } = makeHome(cacheFile({ expiresInMs: 10 * 60e3, key }));
    const signin = await standIn(key, []);
    const extra = { QUILLET_WINE_HOLD_EXCLUSIVE: `1500,${hostPath(path)}` };
    assertFoundWith(await search({ home, keys: CACHED_KEYS, signinUrl: signin.url, extra }), CACHED_KEYS);
  });

  test('without sharing, throughout: the message says the file is in use', async () => {
    const key = dpopKey();
    const { home, path } = makeHome(cacheFile({ expiresInMs: 10 * 60e3, key }));
    const signin = await standIn(key, []);
    const extra = { QUILLET_WINE_HOLD_EXCLUSIVE: `-1,${hostPath(path)}` };
    const result = await search({ home, keys: CACHED_KEYS, signinUrl: signin.url, extra });
    assert.equal(result.status, 1);
    assert.match(result.stderr, /LoginSessionError: profile "console": the login cache file .* is in use by another program/);
    assert.ok(result.stderr.includes(CACHE_NAME), result.stderr);
    assert.ok(!result.stderr.includes('aws login'), result.stderr);
    assert.equal(result.checks.length, 0);
  });

  test('throughout: the renewed keys carry the run, and a notice names the file', async () => {
    const key = dpopKey();
    const cache = cacheFile({ expiresInMs: 60e3, key });
    const { home, path } = makeHome(cache);
    const signin = await standIn(key, [newCredentials(RENEWED_KEYS, RENEWED_REFRESH)]);
    const options = { home, keys: RENEWED_KEYS, signinUrl: signin.url, extra: held(path, -1) };
    const result = await search(options);
    assertFoundWith(result, RENEWED_KEYS);
    assert.match(
      result.stderr,
      /profile "console": the renewed login session cannot be saved \(cannot replace .*\); its keys serve this run only/,
    );
    assert.ok(result.stderr.includes(CACHE_NAME), result.stderr);
    assert.deepEqual(JSON.parse(readFileSync(path, 'utf8')), cache);
  });
});

test('AWS_LOGIN_CACHE_DIRECTORY written as cmd.exe writes it', { skip: !windows && 'Windows only' }, async () => {
  const key = dpopKey();
  const cache = cacheFile({ expiresInMs: 10 * 60e3, key });
  const { home } = makeHome(cache);
  const signin = await standIn(key, []);
  const result = await search({
    home,
    keys: CACHED_KEYS,
    signinUrl: signin.url,
    extra: { AWS_LOGIN_CACHE_DIRECTORY: '%USERPROFILE%\\.aws\\login\\cache' },
  });
  assertFoundWith(result, CACHED_KEYS);
  rig.assertNoSecretShown();
});
