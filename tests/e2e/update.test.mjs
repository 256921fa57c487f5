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
import { managedRoot, org } from './lib/org.mjs';

const ID = '123456789012';
const base = {
  account_id: ID,
  account_label: 'payments-prod',
  account_email: managedRoot('aws-payments'),
  account_owner_emails: new Set([org('mary.mcneil'), org('ada.lovelace')]),
  technical_emails: new Set([org('ops.team')]),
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
    const r = await quillet('--account', ID, '--add', '-o', [org('zoe.mcnamara'), org('ada.lovelace')].join(','));
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stdout, '');
    const item = await getItem(db.client, ID);
    const owners = [org('ada.lovelace'), org('mary.mcneil'), org('zoe.mcnamara')];
    assert.deepEqual(sorted(item.account_owner_emails), owners);
    assert.deepEqual(sorted(item.account_owners), ['Ada Lovelace', 'Mary McNeil', 'Zoe McNamara']);
    assert.deepEqual(sorted(item.technical_emails), [org('ops.team')]);
    assert.equal(item.cost_centre, 'CC-42');
    // One log entry per written attribute, in the order of their names.
    assert.deepEqual(entries(r.stderr), [
      ssRendering([...item.account_owner_emails]),
      ssRendering([...item.account_owners]),
      ssRendering([...item.technical_emails]),
    ]);
  });

  test('with only technical addresses writes the owners back unchanged', async () => {
    const r = await quillet('-a', ID, '--add', '-t', [org('b'), org('c'), org('d')].join(','));
    assert.equal(r.status, 0, r.stderr);
    const item = await getItem(db.client, ID);
    assert.deepEqual(sorted(item.account_owner_emails), sorted(base.account_owner_emails));
    assert.deepEqual(sorted(item.account_owners), ['Ada Lovelace', 'Mary McNeil']);
    assert.deepEqual(sorted(item.technical_emails), [
      org('b'), org('c'), org('d'), org('ops.team')]);
    assert.match(entries(r.stderr)[2], /^\{\n  SS: \[\n    "/, 'four members, one per line');
  });

  test('to an account without technical contacts, with only owners, leaves them absent', async () => {
    const bare = { ...structuredClone(base), account_id: '000000000001' };
    delete bare.technical_emails;
    await seedItems(db.client, [bare]);
    const r = await runAsync(
      ['contacts', '-a', '000000000001', '--add', '-o', org('new.owner')],
      { env: quilletEnv(db.endpoint) },
    );
    assert.equal(r.status, 0, r.stderr);
    const item = await getItem(db.client, '000000000001');
    assert.equal(item.technical_emails, undefined);
    assert.ok(item.account_owner_emails.has(org('new.owner')));
    assert.equal(entries(r.stderr).length, 2, 'only the written values are logged');
  });

  test('an unknown account is named and nothing is written', async () => {
    const r = await quillet('-a', '999999999999', '--add', '-o', org('x.y'));
    assert.equal(r.status, 1);
    assert.deepEqual(entries(r.stderr), [
      'Account 999999999999 not found in the table\n',
      'account missing from the dynamodb table\n',
    ]);
    assert.equal(await getItem(db.client, '999999999999'), undefined);
  });

  test('an account ID is looked up byte for byte', async () => {
    const r = await quillet('-a', '12345678901 ', '--add', '-o', org('x.y'));
    assert.equal(r.status, 1);
    assert.equal(stripLogPrefixes(r.stderr).split('\n')[0], 'Account 12345678901  not found in the table');
  });

  test('two owner addresses that differ only in letter case give one display name', async () => {
    const r = await quillet('-a', ID, '--add', '-o', org('Ada.Lovelace'));
    assert.equal(r.status, 0, r.stderr);
    const item = await getItem(db.client, ID);
    assert.deepEqual(sorted(item.account_owner_emails),
      [org('Ada.Lovelace'), org('ada.lovelace'), org('mary.mcneil')]);
    assert.deepEqual(sorted(item.account_owners), ['Ada Lovelace', 'Mary McNeil']);
  });

  test('twenty operators adding at once lose nothing', async () => {
    const runs = [];
    for (let i = 0; i < 20; i++) runs.push(quillet('-a', ID, '--add', '-t', org(`parallel.${i}`)));
    const results = await Promise.all(runs);
    for (const r of results) assert.equal(r.status, 0, r.stderr);
    const item = await getItem(db.client, ID);
    for (let i = 0; i < 20; i++) assert.ok(item.technical_emails.has(org(`parallel.${i}`)), `parallel.${i}`);
    assert.equal(item.technical_emails.size, 21);
  });
});

describe('contacts --remove', () => {
  test('removes an owner and rewrites the display names', async () => {
    const r = await quillet('-a', ID, '--remove', '-o', org('mary.mcneil'));
    assert.equal(r.status, 0, r.stderr);
    const item = await getItem(db.client, ID);
    assert.deepEqual([...item.account_owner_emails], [org('ada.lovelace')]);
    assert.deepEqual([...item.account_owners], ['Ada Lovelace']);
    assert.deepEqual([...item.technical_emails], [org('ops.team')]);
  });

  test('an address that is not there changes nothing and says so', async () => {
    const r = await quillet('-a', ID, '--remove', '-t', org('nobody'));
    assert.equal(r.status, 0, r.stderr);
    assert.equal(
      entries(r.stderr)[0],
      `Contact ${org('nobody')} is not among the existing contacts; nothing to remove\n`,
    );
    const item = await getItem(db.client, ID);
    assert.deepEqual([...item.technical_emails], [org('ops.team')]);
  });

  test('a removal that would empty a set is refused and nothing is written', async () => {
    const r = await quillet('-a', ID, '--remove', '-t', org('ops.team'));
    assert.equal(r.status, 1);
    assert.deepEqual(entries(r.stderr), [
      'Removing contacts :\n',
      ` - ${org('ops.team')}\n`,
      'from existing results in empty contacts is not allowed\n',
      ` - ${org('ops.team')}\n`,
      'Aborting\n',
    ]);
    const item = await getItem(db.client, ID);
    assert.deepEqual([...item.technical_emails], [org('ops.team')]);
    assert.deepEqual([...item.account_owners], ['stale name']);
  });

  test('an unknown account ends with the two lines', async () => {
    const r = await quillet('-a', '999999999999', '--remove', '-o', org('x.y'));
    assert.equal(r.status, 1);
    assert.equal(stripLogPrefixes(r.stderr),
      'Account 999999999999 not found in the table\naccount missing from the dynamodb table\n');
  });

  test('no secret reaches any output', async () => {
    const r = await quillet('-a', ID, '--remove', '-o', org('mary.mcneil'));
    assert.ok(!(r.stdout + r.stderr).includes(LOCAL_CREDENTIALS.secretAccessKey));
  });
});

describe('a contact attribute stored as another kind than a string set', () => {
  // As the SDK marshals them: a string is S, null is NULL, an array is L, a Set of numbers NS.
  const kinds = [
    ['S', org('ops.team')],
    ['NULL', null],
    ['L', [org('ops.team')]],
    ['NS', new Set([1, 2])],
  ];
  const jobs = [
    ['--add', '-o', org('zoe.mcnamara')],
    ['--remove', '-o', org('mary.mcneil')],
  ];

  test('stops an add or a remove with a fatal line naming it, and nothing is written', async () => {
    for (const attribute of ['account_owner_emails', 'technical_emails']) {
      for (const [kind, value] of kinds) {
        for (const job of jobs) {
          const item = { ...structuredClone(base), [attribute]: value };
          await seedItems(db.client, [item]);
          const r = await quillet('-a', ID, ...job);
          const label = `${attribute} as ${kind}, ${job[0]}`;
          assert.equal(r.status, 1, label);
          assert.deepEqual(entries(r.stderr), [
            `Account ${ID}: ${attribute} holds a value of kind ${kind}, not a string set (SS); ` +
              'nothing was written\n',
          ], label);
          assert.deepEqual(await getItem(db.client, ID), item, label);
        }
      }
    }
  });
});
