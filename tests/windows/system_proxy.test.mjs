// The Windows program takes its proxy from the user's Internet Options when no proxy variable
// is set, as the AWS command line does on Windows: ProxyEnable, ProxyServer (single or per
// scheme) and ProxyOverride, written here with `wine reg add` into the test run's prefix. The
// proxies are recording proxies, which see where a request was going and pass nothing on; the
// requests that go direct reach a scripted DynamoDB on loopback. The registry is shared by
// every program of the prefix, so this test runs alone and clears the values again at its end.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startFakeDynamoDB } from '../e2e/lib/fake_dynamodb.mjs';
import { startRecordingProxy } from '../e2e/lib/recording_proxy.mjs';
import { baseEnv, runAsync, runner } from '../e2e/lib/quillet.mjs';

const KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings';
const home = mkdtempSync(join(tmpdir(), 'quillet-system-proxy-'));
let systemProxy;
let variableProxy;
let dynamodb;

function reg(...args) {
  const r = spawnSync(runner, ['reg', ...args, '/f'], { encoding: 'utf8' });
  assert.equal(r.status, 0, `reg ${args.join(' ')}: ${r.stdout}${r.stderr}`);
}

// Sets the three values; an undefined one is deleted.
function internetOptions({ enable, server, override }) {
  for (const [name, type, value] of [
    ['ProxyEnable', 'REG_DWORD', enable],
    ['ProxyServer', 'REG_SZ', server],
    ['ProxyOverride', 'REG_SZ', override],
  ]) {
    if (value === undefined) {
      spawnSync(runner, ['reg', 'delete', KEY, '/v', name, '/f'], { encoding: 'utf8' });
    } else {
      reg('add', KEY, '/v', name, '/t', type, '/d', String(value));
    }
  }
}

before(async () => {
  systemProxy = await startRecordingProxy();
  variableProxy = await startRecordingProxy();
  dynamodb = await startFakeDynamoDB();
});
after(async () => {
  internetOptions({});
  await Promise.all([systemProxy.stop(), variableProxy.stop(), dynamodb.stop()]);
  rmSync(home, { recursive: true, force: true });
});

const proxyAddress = (proxy) => proxy.url.replace('http://', '');
const emptyScan = { body: { Items: [], Count: 0, ScannedCount: 0 }, repeat: Infinity };

// A search for `endpoint` (AWS's own when undefined) with `extra` variables; gives the hosts
// each proxy saw and the requests that reached the scripted DynamoDB directly.
async function search(endpoint, extra = {}) {
  dynamodb.script([emptyScan]);
  const seen = [systemProxy.hosts.length, variableProxy.hosts.length];
  const env = baseEnv({
    USERPROFILE: home,
    AWS_CONFIG_FILE: join(home, 'none'),
    AWS_SHARED_CREDENTIALS_FILE: join(home, 'none'),
    AWS_EC2_METADATA_DISABLED: 'true',
    AWS_ACCESS_KEY_ID: 'AKIAE2ESYSTEMPROXY01',
    AWS_SECRET_ACCESS_KEY: 'e2e/system-proxy/secret/never-printed',
    AWS_MAX_ATTEMPTS: '1',
    // One scan segment, so that a search is one request (and one tunnel) to count.
    QUILLET_SCAN_SEGMENTS: '1',
    ...(endpoint ? { AWS_ENDPOINT_URL_DYNAMODB: endpoint } : {}),
    ...extra,
  });
  const result = await runAsync(['contacts', '--search', 'x'], { env, timeoutMs: 60000 });
  return {
    ...result,
    system: systemProxy.hosts.slice(seen[0]),
    variable: variableProxy.hosts.slice(seen[1]),
    direct: dynamodb.requests.length,
  };
}

const port = () => new URL(dynamodb.endpoint).port;

test('ProxyServer in its single form carries HTTPS and HTTP requests', async () => {
  internetOptions({ enable: 1, server: proxyAddress(systemProxy) });
  const aws = await search(undefined);
  assert.equal(aws.status, 1);
  assert.deepEqual(aws.system, ['dynamodb.us-east-1.amazonaws.com:443']);
  internetOptions({ enable: 1, server: proxyAddress(systemProxy), override: '<-loopback>' });
  const local = await search(`http://127.0.0.1:${port()}`);
  assert.deepEqual(local.system, [`127.0.0.1:${port()}`]);
  assert.equal(local.direct, 0);
});

test('loopback goes direct unless the override list holds <-loopback>', async () => {
  for (const override of [undefined, '<local>', '*.example.test']) {
    internetOptions({ enable: 1, server: proxyAddress(systemProxy), override });
    for (const host of ['127.0.0.1', 'localhost']) {
      const result = await search(`http://${host}:${port()}`);
      assert.equal(result.status, 0, `${override} ${host}: ${result.stderr}`);
      assert.deepEqual(result.system, [], `${override} ${host}`);
      assert.equal(result.direct, 1, `${override} ${host}`);
    }
  }
});

test('ProxyServer per scheme', async () => {
  internetOptions({ enable: 1, server: `http=127.0.0.1:9;https=${proxyAddress(systemProxy)}` });
  const aws = await search(undefined);
  assert.deepEqual(aws.system, ['dynamodb.us-east-1.amazonaws.com:443']);
  internetOptions({ enable: 1, server: `https=${proxyAddress(systemProxy)}` });
  const local = await search(`http://127.0.0.1:${port()}`);
  assert.equal(local.status, 0, local.stderr);
  assert.deepEqual(local.system, []);
  assert.equal(local.direct, 1);
});

test('ProxyOverride patterns and <local> go direct', async () => {
  for (const [override, host] of [
    ['*.example.test;127.0.0.*', '127.0.0.1'],
    ['<local>', 'localhost'],
  ]) {
    internetOptions({ enable: 1, server: proxyAddress(systemProxy), override });
    const result = await search(`http://${host}:${port()}`);
    assert.equal(result.status, 0, `${override}: ${result.stderr}`);
    assert.deepEqual(result.system, [], override);
    assert.equal(result.direct, 1, override);
  }
});

test('a proxy variable wins, NO_PROXY still applies, and ProxyEnable 0 turns it off', async () => {
  internetOptions({ enable: 1, server: proxyAddress(systemProxy) });
  const variable = await search(undefined, { HTTPS_PROXY: variableProxy.url });
  assert.deepEqual(variable.system, []);
  assert.deepEqual(variable.variable, ['dynamodb.us-east-1.amazonaws.com:443']);

  const excluded = await search(`http://127.0.0.1:${port()}`, { NO_PROXY: '127.0.0.1' });
  assert.equal(excluded.status, 0, excluded.stderr);
  assert.deepEqual(excluded.system, []);
  assert.equal(excluded.direct, 1);

  internetOptions({ enable: 0, server: proxyAddress(systemProxy) });
  const off = await search(`http://127.0.0.1:${port()}`);
  assert.equal(off.status, 0, off.stderr);
  assert.deepEqual(off.system, []);
  assert.equal(off.direct, 1);
});
