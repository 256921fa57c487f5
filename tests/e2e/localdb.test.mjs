// Checks the test harness itself: the local DynamoDB, its seeding and reading helpers, the
// sample organisation, and the signature-checking proxy (against the SDK's own requests).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import http from 'node:http';
import { GetItemCommand, PutItemCommand } from '@aws-sdk/client-dynamodb';
import { SignatureV4 } from '@smithy/signature-v4';
import { Hash } from '@smithy/hash-node';
import {
  LOCAL_CREDENTIALS,
  createAccountsTable,
  getItem,
  makeClient,
  quilletEnv,
  readAccountsFixture,
  scanAll,
  seedItems,
  startLocalDynamoDB,
} from './lib/dynamodb.mjs';
import { ORG, org } from './lib/org.mjs';
import { startSigV4Proxy } from './lib/sigv4_check.mjs';

let db;
before(async () => {
  db = await startLocalDynamoDB();
  await createAccountsTable(db.client);
});
after(() => db.stop());

describe('local DynamoDB', () => {
  test('holds the sample organisation, in the build\'s organisation, as the SDK reads it', async () => {
    const accounts = readAccountsFixture(undefined, { org: ORG });
    assert.ok(accounts.length >= 24);
    assert.equal(new Set(accounts.map((a) => a.account_id)).size, accounts.length);
    for (const a of accounts) assert.match(a.account_id, /^\d{12}$/);
    const managed = accounts.filter((a) => a.account_email.includes(ORG.managedRootDomain));
    assert.ok(managed.length > 0 && managed.length < accounts.length);
    for (const a of accounts) {
      for (const address of a.account_owner_emails) assert.ok(address.endsWith(ORG.mailSuffix), address);
    }

    await seedItems(db.client, accounts);
    const [first] = accounts;
    assert.deepEqual(await getItem(db.client, first.account_id), first);
    assert.ok(first.account_owner_emails instanceof Set);
    assert.equal(await getItem(db.client, '000000000000'), undefined);
  });

  test('a table of over 1 MB is scanned in several pages', async () => {
    const padding = 'x'.repeat(10 * 1024);
    const big = Array.from({ length: 260 }, (_, i) => ({
      account_id: `9${String(i).padStart(11, '0')}`,
      account_owner_emails: new Set([org(`owner.${i}`)]),
      padding,
    }));
    await seedItems(db.client, big);
    const { items, pages } = await scanAll(db.client);
    assert.ok(pages >= 3, `${pages} pages`);
    const ids = new Set(items.map((i) => i.account_id));
    assert.equal(ids.size, items.length);
    for (const b of big) assert.ok(ids.has(b.account_id), b.account_id);
  });

  test('quilletEnv points at the server and shuts out user configuration', () => {
    const env = quilletEnv(db.endpoint, { EXTRA: '1', AWS_SECRET_ACCESS_KEY: undefined });
    assert.equal(env.AWS_ENDPOINT_URL_DYNAMODB, db.endpoint);
    assert.equal(env.AWS_ACCESS_KEY_ID, LOCAL_CREDENTIALS.accessKeyId);
    assert.equal(env.EXTRA, '1');
    assert.ok(!('AWS_SECRET_ACCESS_KEY' in env) && !('AWS_REGION' in env));
    assert.deepEqual(readdirSync(env.HOME), []);
    assert.ok(!existsSync(env.AWS_CONFIG_FILE) && !existsSync(env.AWS_SHARED_CREDENTIALS_FILE));
    assert.equal(env.AWS_EC2_METADATA_DISABLED, 'true');
  });
});

describe('signature-checking proxy', () => {
  const temporary = {
    accessKeyId: 'ASIALOCALTEMPORARY00',
    secretAccessKey: 'local/temporary/secret/0000000000000000',
    sessionToken: 'local-session-token',
  };
  let proxy;
  before(async () => {
    const credentials = [LOCAL_CREDENTIALS, temporary];
    proxy = await startSigV4Proxy({ target: db.endpoint, credentials });
  });
  after(() => proxy.stop());

  test('accepts and forwards what the SDK signs, with and without a session token', async () => {
    for (const [n, credentials] of [LOCAL_CREDENTIALS, temporary].entries()) {
      const client = makeClient(proxy.endpoint, { credentials });
      try {
        const Item = { account_id: { S: `11112222333${n}` }, account_label: { S: 'via-proxy' } };
        await client.send(new PutItemCommand({ TableName: 'qbx_accounts', Item }));
        const Key = { account_id: Item.account_id };
        const out = await client.send(new GetItemCommand({ TableName: 'qbx_accounts', Key }));
        assert.deepEqual(out.Item, Item);
      } finally {
        client.destroy();
      }
    }
    assert.deepEqual(
      proxy.results.map((r) => [r.ok, r.operation, r.accessKeyId, r.region, r.reason]),
      [LOCAL_CREDENTIALS, temporary].flatMap(({ accessKeyId }) => [
        [true, 'DynamoDB_20120810.PutItem', accessKeyId, 'us-east-1', ''],
        [true, 'DynamoDB_20120810.GetItem', accessKeyId, 'us-east-1', ''],
      ]),
    );
    assert.ok(proxy.results.at(-1).signedHeaders.includes('x-amz-security-token'));
  });

  // Each row signs a PutItem with the SDK's signer, then spoils one thing on the way.
  const cases = [
    { name: 'a body changed after signing', reason: /signature differs/, tamper: true },
    { name: 'a body unlike its hash', reason: /content-sha256/, tamper: true, hash: true },
    { name: 'a wrong secret key', reason: /signature differs/, secret: 'not-the-secret' },
    { name: 'an unknown access key', reason: /unknown access key/, keyId: 'AKIAUNKNOWN000000000' },
    { name: 'another region', reason: /scope region/, region: 'eu-west-1' },
    { name: 'a date an hour old', reason: /skewed/, age: 3600e3 },
    { name: 'a signed header left out', reason: /not sent/, drop: 'x-amz-target' },
    {
      name: 'a changed signed header',
      reason: /signature differs/,
      set: ['content-type', 'application/json'],
    },
  ];
  for (const c of cases) {
    test(`rejects ${c.name}`, async () => {
      const id = `2${String(cases.indexOf(c)).padStart(11, '0')}`;
      const { status, body } = await sendSigned(proxy.endpoint, id, c);
      assert.equal(status, 400);
      assert.equal(body.__type, 'com.amazon.coral.service#InvalidSignatureException');
      const result = proxy.results.at(-1);
      assert.equal(result.ok, false);
      assert.match(result.reason, c.reason);
      assert.equal(await getItem(db.client, id), undefined);
    });
  }
});

// Signs a PutItem of account id with the SDK's signer, spoils it as the case says, and posts it.
async function sendSigned(endpoint, id, c) {
  const url = new URL(endpoint);
  const body = JSON.stringify({ TableName: 'qbx_accounts', Item: { account_id: { S: id } } });
  const signer = new SignatureV4({
    credentials: {
      accessKeyId: c.keyId ?? LOCAL_CREDENTIALS.accessKeyId,
      secretAccessKey: c.secret ?? LOCAL_CREDENTIALS.secretAccessKey,
    },
    region: c.region ?? 'us-east-1',
    service: 'dynamodb',
    sha256: Hash.bind(null, 'sha256'),
    applyChecksum: c.hash ?? false,
  });
  const signed = await signer.sign(
    {
      method: 'POST',
      protocol: 'http:',
      hostname: url.hostname,
      port: Number(url.port),
      path: '/',
      query: {},
      headers: {
        host: url.host,
        'content-type': 'application/x-amz-json-1.0',
        'x-amz-target': 'DynamoDB_20120810.PutItem',
      },
      body,
    },
    { signingDate: new Date(Date.now() - (c.age ?? 0)) },
  );
  const headers = { ...signed.headers };
  if (c.drop) delete headers[c.drop];
  if (c.set) headers[c.set[0]] = c.set[1];
  const sent = c.tamper ? body.replace('}}}', '},"account_label":{"S":"changed"}}}') : body;
  return post(url, headers, sent);
}

function post(url, headers, body) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method: 'POST', headers }, (res) => {
      let text = '';
      res.setEncoding('utf8').on('data', (d) => (text += d));
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text) }));
    });
    req.on('error', reject);
    req.end(body);
  });
}
