// The program on the libcurl of older systems: a stand-in libcurl.so.4 (tests/old_libcurl),
// found first through LD_LIBRARY_PATH, passes everything on to the machine's libcurl but
// refuses the options that came after the version it poses as (7.76.1 as RHEL 9 ships, 7.81.0
// as Ubuntu 22.04 does) and reports that version. The program must take the older form of
// each refused option (the CA bundle by path, the protocols as a bit mask) or stop saying which
// libcurl it found; it never goes ahead without one.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEmptyTable } from './lib/empty_table.mjs';
import { startFakeDynamoDB } from './lib/fake_dynamodb.mjs';
import { managedRoot, org } from './lib/org.mjs';
import { runAsync, runner, stripLogPrefixes } from './lib/quillet.mjs';
import { selfSigned, startConnectProxy } from './lib/tls_fixtures.mjs';

const standIn = process.env.QUILLET_OLD_LIBCURL_DIR;
function skipReason() {
  if (!standIn) {
    return 'no stand-in libcurl for this program (one is built for this machine\'s Linux programs)';
  }
  if (runner) return 'the stand-in libcurl is built for this machine, not for the runner\'s';
  return false;
}
const skip = skipReason();

// Option numbers of curl.h, as the stand-in's log and QUILLET_OLD_LIBCURL_REFUSE name them.
const CURLOPT = {
  SSL_VERIFYPEER: 64,
  CAINFO: 10065,
  PROTOCOLS: 181,
  PROTOCOLS_STR: 10318,
  CAINFO_BLOB: 40309,
};
const CURLPROTO_HTTP_HTTPS = 1 | 2;

const dir = mkdtempSync(join(tmpdir(), 'quillet-old-libcurl-'));
const ID = '123456789012';
const item = {
  account_id: { S: ID },
  account_label: { S: 'payments-prod' },
  account_email: { S: managedRoot('aws-payments') },
  account_owner_emails: { SS: [org('ada.lovelace')] },
  technical_emails: { SS: [org('ops.team')] },
};
const kReport =
  `\nAccount ${ID} [payments-prod] - root email [${managedRoot('aws-payments')}]\n` +
  `\tOwner Contact:\n\t\t${org('ada.lovelace')}\n` +
  `\tTech Account Notifications:\n\t\t${org('ops.team')}\n`;

let fake;
let tls;
let proxy;
before(async () => {
  if (skip) return;
  selfSigned(dir, 'localhost');
  selfSigned(dir, 'other');
  fake = await startFakeDynamoDB();
  const certificate = {
    key: readFileSync(join(dir, 'localhost-key.pem')),
    cert: readFileSync(join(dir, 'localhost.pem')),
  };
  tls = await startEmptyTable(certificate);
  // An HTTPS proxy with the same certificate, tunnelling each CONNECT to the table above.
  proxy = await startConnectProxy(certificate, tls.port);
});
after(() => {
  fake?.stop();
  tls?.close();
  proxy?.close();
  rmSync(dir, { recursive: true, force: true });
});

let runs = 0;

// A search through the stand-in posing as `version`; gives the run and the options it set, one
// { option, value } a line of the stand-in's log (value "refused" for a refused one).
async function search(version, extra, { endpoint = fake.endpoint } = {}) {
  const log = join(dir, `options-${++runs}.log`);
  const r = await runAsync(['contacts', '--search', 'lovelace'], {
    env: fake.env({
      AWS_ENDPOINT_URL_DYNAMODB: endpoint,
      AWS_MAX_ATTEMPTS: '1',
      QUILLET_SCAN_SEGMENTS: '1',
      LD_LIBRARY_PATH: standIn,
      QUILLET_OLD_LIBCURL_VERSION: version,
      QUILLET_OLD_LIBCURL_LOG: log,
      ...extra,
    }),
    timeoutMs: 60000,
  });
  let lines = [];
  try {
    lines = readFileSync(log, 'utf8').trim().split('\n');
  } catch {}
  const options = lines.map((line) => {
    const [option, value] = line.split(' ');
    return { option: Number(option), value };
  });
  return { ...r, options };
}

const found = { body: { Items: [item], Count: 1, ScannedCount: 1 } };

for (const version of ['7.76.1', '7.81.0']) {
  describe(`libcurl ${version}`, { skip }, () => {
    test('a search over HTTP, with or without a CA bundle, allows http and https only', async () => {
      for (const extra of [{}, { AWS_CA_BUNDLE: join(dir, 'localhost.pem') }]) {
        fake.script([found]);
        const r = await search(version, extra);
        assert.deepEqual([r.status, r.stdout, r.stderr], [0, kReport, ''], JSON.stringify(extra));
        const set = (option) => r.options.filter((o) => o.option === option).map((o) => o.value);
        // The names are refused, so the mask restricts every transfer.
        assert.ok(set(CURLOPT.PROTOCOLS_STR).length > 0, 'the names were tried first');
        assert.ok(set(CURLOPT.PROTOCOLS_STR).every((v) => v === 'refused'));
        assert.deepEqual(set(CURLOPT.PROTOCOLS), set(CURLOPT.PROTOCOLS_STR).map(() =>
          String(CURLPROTO_HTTP_HTTPS)));
      }
    });

    test('HTTPS is searched with a named bundle that vouches for the server only', async () => {
      tls.requests = 0;
      const endpoint = `https://localhost:${tls.port}`;
      const bundle = { AWS_CA_BUNDLE: join(dir, 'localhost.pem') };
      const trusted = await search(version, bundle, { endpoint });
      assert.deepEqual([trusted.status, trusted.stdout, trusted.stderr], [0, '', '']);
      assert.equal(tls.requests, 1);
      const blob = trusted.options.filter((o) => o.option === CURLOPT.CAINFO_BLOB);
      assert.ok(blob.length > 0);
      assert.equal(blob.every((o) => o.value === 'refused'), version === '7.76.1',
        'the bundle goes from memory where libcurl takes it so');

      const r = await search(version, { AWS_CA_BUNDLE: join(dir, 'other.pem') }, { endpoint });
      assert.equal(r.status, 1, r.stderr);
      assert.match(stripLogPrefixes(r.stderr), /^RequestError: send request failed/m);
      assert.equal(tls.requests, 1, 'no request reached the server');
    });

    test('an HTTPS proxy is trusted through the named bundle only', async () => {
      const endpoint = `https://localhost:${tls.port}`;
      const viaProxy = { HTTPS_PROXY: `https://localhost:${proxy.port}`, NO_PROXY: '' };
      tls.requests = 0;
      proxy.connects = 0;
      const trusted = await search(version, {
        ...viaProxy, AWS_CA_BUNDLE: join(dir, 'localhost.pem'),
      }, { endpoint });
      assert.deepEqual([trusted.status, trusted.stderr], [0, '']);
      assert.deepEqual([proxy.connects, tls.requests], [1, 1]);

      const other = { ...viaProxy, AWS_CA_BUNDLE: join(dir, 'other.pem') };
      const r = await search(version, other, { endpoint });
      assert.equal(r.status, 1, r.stderr);
      assert.match(stripLogPrefixes(r.stderr), /^RequestError: send request failed/m);
      assert.deepEqual([proxy.connects, tls.requests], [1, 1], 'the proxy was not asked to connect');
    });

    test('a redirect to another scheme is not followed', async () => {
      let connections = 0;
      const elsewhere = net.createServer((socket) => {
        connections += 1;
        socket.destroy();
      });
      await new Promise((resolve) => elsewhere.listen(0, '127.0.0.1', resolve));
      try {
        const target = `ftp://127.0.0.1:${elsewhere.address().port}/`;
        fake.script([{ status: 307, headers: { location: target }, body: '' }]);
        const r = await search(version, {});
        assert.equal(r.status, 1, r.stderr);
        assert.equal(r.stdout, '');
        assert.equal(fake.requests.length, 1);
        assert.equal(connections, 0, 'nothing was asked of the other scheme\'s server');
      } finally {
        elsewhere.close();
      }
    });
  });
}

// An option refused that has no older form left: the run stops before anything is sent, and
// says which libcurl was found; a plain-HTTP endpoint needs no CA bundle and goes ahead.
describe('libcurl 7.76.1 built without an option that carries a rule', { skip }, () => {
  const bundle = { AWS_CA_BUNDLE: join(dir, 'localhost.pem') };
  const cases = [
    {
      name: 'the CA bundle by path, over HTTPS',
      refuse: [CURLOPT.CAINFO],
      extra: bundle,
      https: true,
      error: 'libcurl 7.76.1 takes the CA bundle neither from memory (CURLOPT_CAINFO_BLOB, ' +
        'libcurl 7.77.0 or later) nor by path (CURLOPT_CAINFO: An unknown option was passed in ' +
        'to libcurl)',
    },
    { name: 'the CA bundle by path, over HTTP', refuse: [CURLOPT.CAINFO], extra: bundle },
    {
      name: 'the protocols as a mask',
      refuse: [CURLOPT.PROTOCOLS],
      error: 'libcurl 7.76.1 restricts the protocols neither by name (CURLOPT_PROTOCOLS_STR, ' +
        'libcurl 7.85.0 or later) nor by mask (CURLOPT_PROTOCOLS: An unknown option was passed ' +
        'in to libcurl)',
    },
    {
      name: 'peer verification',
      refuse: [CURLOPT.SSL_VERIFYPEER],
      error: 'libcurl 7.76.1 refuses CURLOPT_SSL_VERIFYPEER, which quillet needs (An unknown ' +
        'option was passed in to libcurl)',
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      fake.script([found]);
      tls.requests = 0;
      const endpoint = c.https ? `https://localhost:${tls.port}` : fake.endpoint;
      const r = await search('7.76.1', {
        ...c.extra,
        QUILLET_OLD_LIBCURL_REFUSE: c.refuse.join(','),
      }, { endpoint });
      if (!c.error) {
        assert.deepEqual([r.status, r.stdout, r.stderr], [0, kReport, '']);
        return;
      }
      assert.equal(r.status, 1, r.stderr);
      assert.equal(r.stdout, '');
      assert.ok(stripLogPrefixes(r.stderr).includes(c.error), r.stderr);
      assert.deepEqual([fake.requests.length, tls.requests], [0, 0], 'nothing was sent');
    });
  }
});
