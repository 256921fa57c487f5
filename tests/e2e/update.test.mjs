// The add and remove jobs end to end against a local DynamoDB, with the table's state read
// back through the AWS SDK for JavaScript.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  LOCAL_CREDENTIALS,
  createAccountsTable,
  getItem,
  quilletEnv,
  seedItems,
  startLocalDynamoDB,
} from './lib/dynamodb.mjs';
import { runAsync, stripLogPrefixes } from './lib/quillet.mjs';

const ID = '123456789012';
const base = {
  account_id: ID,
  account_label: 'payments-prod',
  account_email: 'aws-payments@postvane.halvorn.com',
  account_owner_emails: new Set(['mary.mcneil@halvorn.com', 'ada.lovelace@halvorn.com']),
  technical_emails: new Set(['ops.team@halvorn.com']),
  account_owners: new Set(['stale name']),
  cost_centre: 'CC-42',
};

let db;

function quillet(...args) {
  return runAsync(['contacts', ...args], { env: quilletEnv(db.endpoint) });
}

// The log entries of a run, without their date and time.
function entries(stderr) {
  assert.match(stderr, /^(\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} [^]*)?$/);
  return stderr.split(/^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} /m).filter((e) => e !== '');
}

function ssRendering(members) {
  const quoted = members.map((m) => `"${m}"`);
  if (quoted.length <= 3) return `{\n  SS: [${quoted.join(',')}]\n}\n`;
  return `{\n  SS: [\n${quoted.map((q) => `    ${q}`).join(',\n')}\n  ]\n}\n`;
}

const sorted = (set) => [...set].sort();

before(async () => {
  db = await startLocalDynamoDB();
  await createAccountsTable(db.client);
});
after(async () => db?.stop());
beforeEach(async () => seedItems(db.client, [structuredClone(base)]));

describe('contacts --add', () => {
  test('merges owners, rewrites display names and logs the three new values', async () => {
    const r = await quillet('--account', ID, '--add', '-o', 'zoe.mcnamara@halvorn.com,ada.lovelace@halvorn.com');
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stdout, '');
    const item = await getItem(db.client, ID);
    const owners = ['ada.lovelace@halvorn.com', 'mary.mcneil@halvorn.com', 'zoe.mcnamara@halvorn.com'];
    assert.deepEqual(sorted(item.account_owner_emails), owners);
    assert.deepEqual(sorted(item.account_owners), ['Ada Lovelace', 'Mary McNeil', 'Zoe McNamara']);
    assert.deepEqual(sorted(item.technical_emails), ['ops.team@halvorn.com']);
    assert.equal(item.cost_centre, 'CC-42');
    // One log entry per written attribute, in the order of their names.
    assert.deepEqual(entries(r.stderr), [
      ssRendering([...item.account_owner_emails]),
      ssRendering([...item.account_owners]),
      ssRendering([...item.technical_emails]),
    ]);
  });

  test('with only technical addresses writes the owners back unchanged', async () => {
    const r = await quillet('-a', ID, '--add', '-t', 'b@halvorn.com,c@halvorn.com,d@halvorn.com');
    assert.equal(r.status, 0, r.stderr);
    const item = await getItem(db.client, ID);
    assert.deepEqual(sorted(item.account_owner_emails), sorted(base.account_owner_emails));
    assert.deepEqual(sorted(item.account_owners), ['Ada Lovelace', 'Mary McNeil']);
    assert.deepEqual(sorted(item.technical_emails), [
      'b@halvorn.com', 'c@halvorn.com', 'd@halvorn.com', 'ops.team@halvorn.com']);
    assert.match(entries(r.stderr)[2], /^\{\n  SS: \[\n    "/, 'four members, one per line');
  });

  test('to an account without technical contacts, with only owners, leaves them absent', async () => {
    const bare = { ...structuredClone(base), account_id: '000000000001' };
    delete bare.technical_emails;
    await seedItems(db.client, [bare]);
    const r = await runAsync(
      ['contacts', '-a', '000000000001', '--add', '-o', 'new.owner@halvorn.com'],
      { env: quilletEnv(db.endpoint) },
    );
    assert.equal(r.status, 0, r.stderr);
    const item = await getItem(db.client, '000000000001');
    assert.equal(item.technical_emails, undefined);
    assert.ok(item.account_owner_emails.has('new.owner@halvorn.com'));
    assert.equal(entries(r.stderr).length, 2, 'only the written values are logged');
  });

  test('an unknown account is named and nothing is written', async () => {
    const r = await quillet('-a', '999999999999', '--add', '-o', 'x.y@halvorn.com');
    assert.equal(r.status, 1);
    assert.deepEqual(entries(r.stderr), [
      'Account 999999999999 not found in the table\n',
      'account missing from the dynamodb table\n',
    ]);
    assert.equal(await getItem(db.client, '999999999999'), undefined);
  });

  test('an account ID is looked up byte for byte', async () => {
    const r = await quillet('-a', '12345678901 ', '--add', '-o', 'x.y@halvorn.com');
    assert.equal(r.status, 1);
    assert.equal(stripLogPrefixes(r.stderr).split('\n')[0], 'Account 12345678901  not found in the table');
  });

  test('twenty operators adding at once lose nothing', async () => {
    const runs = [];
    for (let i = 0; i < 20; i++) runs.push(quillet('-a', ID, '--add', '-t', `parallel.${i}@halvorn.com`));
    const results = await Promise.all(runs);
    for (const r of results) assert.equal(r.status, 0, r.stderr);
    const item = await getItem(db.client, ID);
    for (let i = 0; i < 20; i++) assert.ok(item.technical_emails.has(`parallel.${i}@halvorn.com`), `parallel.${i}`);
    assert.equal(item.technical_emails.size, 21);
  });
});

describe('contacts --remove', () => {
  test('removes an owner and rewrites the display names', async () => {
    const r = await quillet('-a', ID, '--remove', '-o', 'mary.mcneil@halvorn.com');
    assert.equal(r.status, 0, r.stderr);
    const item = await getItem(db.client, ID);
    assert.deepEqual([...item.account_owner_emails], ['ada.lovelace@halvorn.com']);
    assert.deepEqual([...item.account_owners], ['Ada Lovelace']);
    assert.deepEqual([...item.technical_emails], ['ops.team@halvorn.com']);
  });

  test('an address that is not there changes nothing and says so', async () => {
    const r = await quillet('-a', ID, '--remove', '-t', 'nobody@halvorn.com');
    assert.equal(r.status, 0, r.stderr);
    assert.equal(
      entries(r.stderr)[0],
      'Contact nobody@halvorn.com is not among the existing contacts; nothing to remove\n',
    );
    const item = await getItem(db.client, ID);
    assert.deepEqual([...item.technical_emails], ['ops.team@halvorn.com']);
  });

  test('a removal that would empty a set is refused and nothing is written', async () => {
    const r = await quillet('-a', ID, '--remove', '-t', 'ops.team@halvorn.com');
    assert.equal(r.status, 1);
    assert.deepEqual(entries(r.stderr), [
      'Removing contacts :\n',
      ' - ops.team@halvorn.com\n',
      'from existing results in empty contacts is not allowed\n',
      ' - ops.team@halvorn.com\n',
      'Aborting\n',
    ]);
    const item = await getItem(db.client, ID);
    assert.deepEqual([...item.technical_emails], ['ops.team@halvorn.com']);
    assert.deepEqual([...item.account_owners], ['stale name']);
  });

  test('an unknown account ends with the two lines', async () => {
    const r = await quillet('-a', '999999999999', '--remove', '-o', 'x.y@halvorn.com');
    assert.equal(r.status, 1);
    assert.equal(stripLogPrefixes(r.stderr),
      'Account 999999999999 not found in the table\naccount missing from the dynamodb table\n');
  });

  test('no secret reaches any output', async () => {
    const r = await quillet('-a', ID, '--remove', '-o', 'mary.mcneil@halvorn.com');
    assert.ok(!(r.stdout + r.stderr).includes(LOCAL_CREDENTIALS.secretAccessKey));
  });
});
