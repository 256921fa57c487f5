// What the credential end-to-end files share: a local table holding their account for the whole
// file, the cleanups that run after it, a register of the secrets handed to the binary, and a
// run of quillet whose DynamoDB requests pass through the signature-checking proxy.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { createAccountsTable, quilletEnv, seedItems, startLocalDynamoDB } from './dynamodb.mjs';
import { makeHome } from './home.mjs';
import { runAsync } from './quillet.mjs';
import { startSigV4Proxy } from './sigv4_check.mjs';

// Registers the file's before and after hooks; `homePrefix` names its temporary homes.
export function credentialRig({ accounts, homePrefix }) {
  const cleanups = [];
  const outputs = [];
  const secrets = new Set();
  let db;

  before(async () => {
    db = await startLocalDynamoDB();
    await createAccountsTable(db.client);
    await seedItems(db.client, accounts);
  });
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
    await db.stop();
  });

  return {
    get db() {
      return db;
    },
    // Functions run, last first, after the file's tests.
    cleanups,

    // Gives `text` back, remembered as a secret that no output may hold.
    secret(text) {
      secrets.add(text);
      return text;
    },

    // A temporary home with `files` (relative path -> content), removed after the file.
    makeHome(files = {}) {
      return makeHome(cleanups, homePrefix, files);
    },

    // Runs quillet with `args` against a proxy that accepts only `keys`. The environment has no
    // keys and no shared-file paths, HOME and USERPROFILE (where Windows looks) at `home`, then
    // `extra`, whose undefined entries remove a variable. Gives the run and the proxy's checks.
    async run(args, { keys, home, extra = {}, timeoutMs }) {
      const proxy = await startSigV4Proxy({ target: db.endpoint, credentials: keys });
      cleanups.push(() => proxy.stop());
      const env = quilletEnv(proxy.endpoint, {
        HOME: home,
        USERPROFILE: home,
        AWS_CONFIG_FILE: undefined,
        AWS_SHARED_CREDENTIALS_FILE: undefined,
        AWS_ACCESS_KEY_ID: undefined,
        AWS_SECRET_ACCESS_KEY: undefined,
        ...extra,
      });
      const result = await runAsync(args, { env, timeoutMs });
      outputs.push(result.stdout, result.stderr);
      return { ...result, checks: proxy.results };
    },

    // The run succeeded, printed `line`, and every DynamoDB request was signed right with `keys`.
    assertFoundWith(result, keys, line) {
      assert.equal(result.status, 0, result.stderr);
      assert.ok(result.stdout.includes(line), result.stdout);
      assert.ok(result.checks.length > 0, 'no request reached DynamoDB');
      for (const check of result.checks) {
        assert.equal(check.accessKeyId, keys.accessKeyId);
        assert.ok(check.ok, check.reason);
      }
    },

    // No registered secret is in anything a run printed so far.
    assertNoSecretShown() {
      assert.ok(outputs.length > 0);
      for (const text of outputs) {
        for (const value of secrets) assert.ok(!text.includes(value), `a secret in: ${text}`);
      }
    },
  };
}
