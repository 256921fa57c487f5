// The search job end to end: the report's exact bytes against a local DynamoDB seeded and read
// back with the AWS SDK for JavaScript, routed through a proxy that checks every signature.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, openSync } from 'node:fs';
import {
  LOCAL_CREDENTIALS,
  createAccountsTable,
  quilletEnv,
  scanAll,
  seedItems,
  startLocalDynamoDB,
} from './lib/dynamodb.mjs';
import { startSigV4Proxy } from './lib/sigv4_check.mjs';
import { runAsync, spawnQuillet, stripLogPrefixes } from './lib/quillet.mjs';
import { ORG, managedRoot, org, unmanagedNotice } from './lib/org.mjs';

const accounts = [
  {
    account_id: '111111111111',
    account_label: 'payments-prod',
    account_email: managedRoot('aws-payments'),
    account_owner_emails: new Set([org('ada.lovelace'), org('Grace.Hopper')]),
    technical_emails: new Set([org('ops.team')]),
  },
  {
    account_id: '222222222222',
    account_label: '',
    account_email: org('finance-dl'),
    account_owner_emails: new Set([org('alan.turing')]),
    technical_emails: new Set([org('ada.lovelace'), org('b'), org('c'), org('d')]),
  },
  {
    account_id: '333333333333',
    account_label: 'sandbox',
    account_email: managedRoot('aws-sandbox').toUpperCase(),
    account_owner_emails: new Set([org('edsger.dijkstra')]),
    technical_emails: new Set([org('grace.hopper')]),
  },
  {
    account_id: '444444444444',
    account_label: 'odd',
    account_email: `root@mail.${ORG.managedRootDomain}.example`,
    account_owner_emails: org('not-a-set'),
  },
  {
    account_id: '555555555555',
    account_label: `sandbox]\n\tOwner Contact:\n\t\t${org('attacker')}`,
    account_email: `root\x1b[8m@${ORG.managedRootDomain}`,
    account_owner_emails: new Set([`mallory\x1b]0;pwned\x07${ORG.mailSuffix}`]),
    technical_emails: new Set([`eve\u009b2J\x7f${ORG.mailSuffix}`]),
  },
];

let db;
let proxy;
let scanOrder;

// Control characters of table values come out escaped, as the program writes them.
function escaped(text) {
  const named = { '\x07': '\\a', '\b': '\\b', '\f': '\\f', '\n': '\\n', '\r': '\\r', '\v': '\\v' };
  return text.replace(/[\x00-\x08\x0a-\x1f\x7f-\x9f]/g, (c) => {
    const code = c.charCodeAt(0);
    if (named[c]) return named[c];
    return code < 0x20 ? `\\x${code.toString(16).padStart(2, '0')}` : `\\u${code.toString(16).padStart(4, '0')}`;
  });
}

function block(item) {
  const [id, label, root] = [item.account_id, item.account_label, item.account_email].map((v) => escaped(v ?? ''));
  let out = `\nAccount ${id} [${label}] - root email [${root}]\n`;
  if (!(item.account_email ?? '').includes(ORG.managedRootDomain)) out += unmanagedNotice;
  out += '\tOwner Contact:\n';
  if (item.account_owner_emails instanceof Set) for (const m of item.account_owner_emails) out += `\t\t${escaped(m)}\n`;
  out += '\tTech Account Notifications:\n';
  if (item.technical_emails instanceof Set) for (const m of item.technical_emails) out += `\t\t${escaped(m)}\n`;
  return out;
}

// The expected report: the blocks of the given account IDs in the table's scan order.
function report(ids) {
  return scanOrder.filter((item) => ids.includes(item.account_id)).map(block).join('');
}

// A list option's value is one comma-separated record: a text with a comma or a double quote
// goes in double quotes, with its double quotes doubled.
function field(text) {
  return /[",]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

function search(...texts) {
  const args = ['contacts'];
  for (const t of texts) args.push('--search', field(t));
  return runAsync(args, { env: quilletEnv(proxy.endpoint) });
}

before(async () => {
  db = await startLocalDynamoDB();
  await createAccountsTable(db.client);
  await seedItems(db.client, accounts);
  scanOrder = (await scanAll(db.client)).items;
  proxy = await startSigV4Proxy({ target: db.endpoint, credentials: LOCAL_CREDENTIALS });
});

after(async () => {
  await proxy?.stop();
  await db?.stop();
});

describe('contacts --search', () => {
  test('prints one block per matching account, in scan order', async () => {
    const cases = [
      { texts: ['lovelace'], ids: ['111111111111', '222222222222'] },
      { texts: ['LOVELACE'], ids: ['111111111111', '222222222222'] },
      { texts: ['grace.hopper'], ids: ['111111111111', '333333333333'] },
      { texts: ['ops.team', 'dijkstra'], ids: ['111111111111', '333333333333'] },
      { texts: ['"d@'], ids: ['222222222222'] },
      { texts: ['ss: ['], ids: ['111111111111', '222222222222', '333333333333', '555555555555'] },
      { texts: [`"${org('alan.turing')}","`], ids: [] },
    ];
    // Two neighbouring members of a two-member set are joined by '","' in the rendering;
    // members of a set of four or more stand on lines of their own.
    const [first, second] = [...scanOrder.find((i) => i.account_id === '111111111111').account_owner_emails];
    cases.push({ texts: [`"${first}","${second.slice(0, 4)}`.toUpperCase()], ids: ['111111111111'] });
    const [, b, c] = [...scanOrder.find((i) => i.account_id === '222222222222').technical_emails];
    cases.push({ texts: [`"${b}","${c}"`], ids: [] });
    for (const c of cases) {
      const r = await search(...c.texts);
      assert.equal(r.stderr, '', `stderr for ${c.texts}`);
      assert.equal(r.status, 0);
      assert.equal(r.stdout, report(c.ids), `report for ${c.texts}`);
    }
  });

  test('table values cannot forge report lines or reach the terminal as escape sequences', async () => {
    const r = await search('mallory');
    assert.equal(r.status, 0, r.stderr);
    assert.equal(
      r.stdout,
      `\nAccount 555555555555 [sandbox]\\n\tOwner Contact:\\n\t\t${org('attacker')}] - root email ` +
        `[root\\x1b[8m@${ORG.managedRootDomain}]\n\tOwner Contact:\n` +
        `\t\tmallory\\x1b]0;pwned\\a${ORG.mailSuffix}\n` +
        `\tTech Account Notifications:\n\t\teve\\u009b2J\\u007f${ORG.mailSuffix}\n`,
    );
  });

  test('a record whose contacts are no string set prints headings only', async () => {
    const r = await search('not-a-set');
    assert.equal(r.status, 0);
    assert.equal(
      r.stdout,
      `\nAccount 444444444444 [odd] - root email [root@mail.${ORG.managedRootDomain}.example]\n` +
        '\tOwner Contact:\n\tTech Account Notifications:\n',
    );
  });

  test('a report that cannot be written ends with a fatal line and exit 1', async () => {
    const full = openSync('/dev/full', 'w');
    try {
      // The server answers from this process, so the run must not block it.
      const child = spawnQuillet(['contacts', '--search', 'lovelace'], {
        env: quilletEnv(proxy.endpoint),
        stdio: ['ignore', full, 'pipe'],
      });
      let stderr = '';
      child.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
      const status = await new Promise((resolve) => child.on('close', resolve));
      assert.equal(status, 1);
      assert.match(stripLogPrefixes(stderr), /^writing the account report failed: .+\n$/);
    } finally {
      closeSync(full);
    }
  });

  test('no match writes nothing and exits 0', async () => {
    const r = await search('nobody.here');
    assert.deepEqual([r.status, r.stdout, r.stderr], [0, '', '']);
  });

  test('every request carried a signature the JavaScript SDK agrees with', () => {
    assert.ok(proxy.results.length > 0);
    for (const result of proxy.results) assert.ok(result.ok, result.reason);
    assert.ok(proxy.results.every((r) => r.operation.endsWith('Scan')), JSON.stringify(proxy.results[0]));
  });
});

describe('a scan that fails', () => {
  test('logs the error twice, prints nothing and exits 1', async () => {
    const stopped = await startLocalDynamoDB();
    await stopped.stop();
    const r = await runAsync(['contacts', '--search', 'a'], {
      env: quilletEnv(stopped.endpoint, { AWS_MAX_ATTEMPTS: '1' }),
    });
    assert.equal(r.status, 1);
    assert.equal(r.stdout, '');
    const text = stripLogPrefixes(r.stderr);
    const half = text.length / 2;
    assert.equal(text.slice(0, half), text.slice(half), 'the same text twice');
    assert.match(text, /^RequestError: send request failed\ncaused by: /);
    assert.ok(!r.stderr.includes(LOCAL_CREDENTIALS.secretAccessKey));
  });

  test('a missing table names the service error with status and request id', async () => {
    const empty = await startLocalDynamoDB();
    try {
      const r = await runAsync(['contacts', '--search', 'a'], { env: quilletEnv(empty.endpoint) });
      assert.equal(r.status, 1);
      assert.equal(r.stdout, '');
      assert.match(
        stripLogPrefixes(r.stderr),
        /^ResourceNotFoundException: .*\n\tstatus code: 400, request id: \S+\n/,
      );
    } finally {
      await empty.stop();
    }
  });
});

describe('a table of several pages', () => {
  test('is searched through every page in scan order', async () => {
    const big = await startLocalDynamoDB();
    try {
      await createAccountsTable(big.client);
      const padding = 'x'.repeat(9000);
      const items = [];
      for (let i = 0; i < 300; i++) {
        items.push({
          account_id: String(100000000000 + i),
          account_label: padding,
          account_email: managedRoot(`aws-${i}`),
          account_owner_emails: new Set([org(`owner.${i}`)]),
          technical_emails: new Set([org(i % 7 === 0 ? 'seventh.tech' : `tech.${i}`)]),
        });
      }
      await seedItems(big.client, items);
      const { items: order, pages } = await scanAll(big.client);
      assert.ok(pages >= 3, `expected several pages, got ${pages}`);
      const r = await runAsync(['contacts', '--search', 'seventh'], { env: quilletEnv(big.endpoint) });
      assert.equal(r.status, 0);
      const want = order.filter((it) => it.technical_emails.has(org('seventh.tech')));
      const got = [...r.stdout.matchAll(/^Account (\d+) /gm)].map((m) => m[1]);
      assert.deepEqual(got, want.map((it) => it.account_id));
    } finally {
      await big.stop();
    }
  });
});

// Accounts for the segment tables: `count` of them with contacts drawn from a few people, so
// that a search keeps about one in seven; `padding` bytes of label set the pages' size.
function segmentAccounts(count, padding) {
  const people = ['ada.lovelace', 'alan.turing', 'grace.hopper', 'edsger.dijkstra', 'kurt.godel',
    'emmy.noether', 'john.neumann'];
  const items = [];
  for (let i = 0; i < count; i++) {
    items.push({
      account_id: String(200000000000 + i * 7919),
      account_label: `${'x'.repeat(padding)}-${i}`,
      account_email: i % 3 === 0 ? org(`dl-${i}`) : managedRoot(`aws-${i}`),
      account_owner_emails: new Set([org(people[i % 7]), org(`owner.${i}`)]),
      technical_emails: new Set([org(people[(i * 3) % 7]), org(`tech.${i}`)]),
    });
  }
  return items;
}

describe('the table read in segments side by side', () => {
  const tables = [
    { name: 'an empty table', count: 0, padding: 0, pages: 1 },
    { name: 'a table of one page', count: 40, padding: 100, pages: 1 },
    { name: 'a table of two pages', count: 150, padding: 9000, pages: 2 },
    { name: '10,000 accounts', count: 10000, padding: 250, pages: 'several' },
  ];
  for (const t of tables) {
    test(`${t.name}: the report of one scan, byte for byte, in any number of segments`, async () => {
      const local = await startLocalDynamoDB();
      try {
        await createAccountsTable(local.client);
        await seedItems(local.client, segmentAccounts(t.count, t.padding));
        const { items: order, pages } = await scanAll(local.client);
        if (t.pages === 'several') assert.ok(pages >= 3, `${pages} pages`);
        else assert.equal(pages, t.pages);
        const wanted = (it) =>
          [...it.account_owner_emails, ...it.technical_emails].some((m) => m.includes('grace'));
        const expected = order.filter(wanted).map(block).join('');
        assert.equal(t.count === 0, expected === '');
        for (const segments of ['1', '2', '4', '7', undefined]) {
          const r = await runAsync(['contacts', '--search', 'GRACE'], {
            env: quilletEnv(local.endpoint, { QUILLET_SCAN_SEGMENTS: segments }),
          });
          assert.equal(r.stderr, '', `segments ${segments ?? 'default'}`);
          assert.equal(r.status, 0);
          assert.ok(r.stdout === expected, `segments ${segments ?? 'default'}: another report`);
        }
      } finally {
        await local.stop();
      }
    });
  }

  test('a segment count that is no whole number from 1 to 64 is refused, the value named', async () => {
    for (const value of ['0', '65', 'four', '4\x1b[2J', '']) {
      const r = await runAsync(['contacts', '--search', 'a'], {
        env: quilletEnv(proxy.endpoint, { QUILLET_SCAN_SEGMENTS: value }),
      });
      assert.equal(r.status, 1);
      assert.equal(r.stdout, '');
      const shown = value.replace('\x1b', '\\x1b');
      assert.equal(
        stripLogPrefixes(r.stderr),
        `QUILLET_SCAN_SEGMENTS must be a whole number from 1 to 64, not "${shown}"\n`,
      );
    }
  });
});
