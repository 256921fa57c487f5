// The jobs against answers that break their own promises, end to end with the scripted
// stand-in for DynamoDB: a scan whose next page starts where the last one did, and a read that
// gives back another account's item. Every run has a deadline, so a loop fails its test
// instead of stalling the suite.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { page, startFakeDynamoDB } from './lib/fake_dynamodb.mjs';
import { runAsync } from './lib/quillet.mjs';
import { managedRoot, org } from './lib/org.mjs';

const ID = '123456789012';
const OTHER = '999999999999';
const kDeadlineMs = 20000;

function account(id) {
  return {
    account_id: { S: id },
    account_label: { S: `label-${id}` },
    account_email: { S: managedRoot(`aws-${id}`) },
    account_owner_emails: { SS: [org('ada.lovelace')] },
    technical_emails: { SS: [org('ops.team')] },
  };
}

let fake;
before(async () => {
  fake = await startFakeDynamoDB();
});
after(() => fake?.stop());

function quillet(args) {
  return runAsync(['contacts', ...args], { env: fake.env(), timeoutMs: kDeadlineMs });
}

describe('a scan that makes no progress', () => {
  test('a page key equal to the start key ends the search with exit 1', async () => {
    const key = { account_id: { S: ID } };
    fake.script([
      { body: page([account(ID)], key) },
      { body: page([account(ID)], key), repeat: Infinity },
    ]);
    const r = await quillet(['--search', 'lovelace']);
    assert.equal(r.timedOut, false, `still scanning after ${fake.requests.length} requests`);
    assert.equal(r.status, 1, r.stderr);
    assert.equal(r.stdout, '');
    assert.notEqual(r.stderr, '');
    assert.equal(fake.requests.length, 2);
    assert.deepEqual(fake.requests[1].body.ExclusiveStartKey, key);
  });
});

describe('a read that returns another account', () => {
  test('writes nothing and ends with exit 1', async () => {
    fake.script([
      { body: { Item: account(OTHER) } },
      { body: { Attributes: {} }, repeat: Infinity },
    ]);
    const r = await quillet(['--account', ID, '--add', '--owner-contacts', org('grace.hopper')]);
    assert.equal(r.status, 1, r.stderr);
    assert.deepEqual(fake.requests.map((q) => q.operation), ['GetItem']);
    assert.deepEqual(fake.requests[0].body.Key, { account_id: { S: ID } });
  });

  test('the other account is named with its control characters escaped', async () => {
    const forged = `9\x1b]0;pwned\x07\r\n2026/01/01 00:00:00 forged\u009b`;
    fake.script([{ body: { Item: account(forged) } }, { body: { Attributes: {} }, repeat: Infinity }]);
    const r = await quillet(['--account', ID, '--add', '--owner-contacts', org('grace.hopper')]);
    assert.equal(r.status, 1, r.stderr);
    assert.match(
      r.stderr,
      /The table answered the read of account 123456789012 with the item of account 9\\x1b\]0;pwned\\a\\r\\n2026\/01\/01 00:00:00 forged\\u009b; nothing was written\n$/,
    );
    assert.doesNotMatch(r.stderr, /[\x00-\x09\x0b-\x1f\x7f\u0080-\u009f]/);
    assert.deepEqual(fake.requests.map((q) => q.operation), ['GetItem']);
  });

  test('the update of a matching item is keyed by the given account ID', async () => {
    fake.script([
      { body: { Item: account(ID) } },
      {
        body: {
          Attributes: {
            account_owner_emails: { SS: [org('ada.lovelace'), org('grace.hopper')] },
            account_owners: { SS: ['Ada Lovelace', 'Grace Hopper'] },
            technical_emails: { SS: [org('ops.team')] },
          },
        },
      },
    ]);
    const r = await quillet(['--account', ID, '--add', '--owner-contacts', org('grace.hopper')]);
    assert.equal(r.status, 0, r.stderr);
    assert.deepEqual(fake.requests.map((q) => q.operation), ['GetItem', 'UpdateItem']);
    // The read is strongly consistent; the update's condition stays the safety net.
    assert.equal(fake.requests[0].body.ConsistentRead, true);
    assert.deepEqual(fake.requests[1].body.Key, { account_id: { S: ID } });
  });
});
