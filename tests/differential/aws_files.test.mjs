// quillet against the AWS command line (Debian's awscli and its botocore) on the same AWS files
// and environment: each case must give both the same access key, secret and session token, or
// be refused by both, unless docs/AWS-FILES.md lists the case as a deliberate difference.
//
// The command line's choice comes from one python3 process (lib/aws_cli_oracle.py) for all
// cases; quillet's from the first DynamoDB request it sends to a loopback stand-in (the secret
// through its SigV4 signature). Nothing leaves loopback. QUILLET_AWS_FILES_SEED sets the
// generator's seed (printed); QUILLET_AWS_FILES_COUNT the number of generated cases.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import { spawnQuillet } from '../e2e/lib/quillet.mjs';
import { generatedCases, settingCases, tableCases } from './lib/cases.mjs';
import { signingKeys, startStandIn } from './lib/stand_in.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const PYTHON = '/usr/bin/python3';
const AWS = '/usr/bin/aws';
const seed = Number(process.env.QUILLET_AWS_FILES_SEED ?? 20261218);
const count = Number(process.env.QUILLET_AWS_FILES_COUNT ?? 300);
const workers = Math.max(2, Math.min(4, availableParallelism()));

// The deliberate differences: the rows "| `case` | reason |" of docs/AWS-FILES.md.
function listedDifferences() {
  const text = readFileSync(join(here, '..', '..', 'docs', 'AWS-FILES.md'), 'utf8');
  return new Map([...text.matchAll(/^\| `([^`]+)` \| (.+) \|$/gm)].map((m) => [m[1], m[2]]));
}

// Writes the case's home, files and helper; gives { home, env }: the environment both programs
// get, with @HOME@ and @HELPER@ replaced.
function stage(root, c, index) {
  const home = join(root, String(index));
  mkdirSync(home, { recursive: true });
  const helper = join(home, 'helper');
  const fill = (text) => text.replaceAll('@HOME@', home).replaceAll('@HELPER@', helper);
  for (const [path, text] of Object.entries(c.files)) {
    mkdirSync(dirname(join(home, path)), { recursive: true });
    writeFileSync(join(home, path), fill(text));
  }
  for (const [name, output] of Object.entries(c.helpers)) {
    writeFileSync(join(home, `${name}.json`), JSON.stringify(output));
  }
  writeFileSync(helper, '#!/bin/sh\nexec cat "$(dirname "$0")/$1.json"\n');
  chmodSync(helper, 0o755);
  const env = { HOME: home, PATH: '/usr/bin:/bin', LANG: 'C.UTF-8', AWS_EC2_METADATA_DISABLED: 'true' };
  for (const [name, value] of Object.entries(c.env)) env[name] = fill(value);
  return { home, env };
}

function runOracle(staged) {
  const input = JSON.stringify(staged.map((s, id) => ({ id, env: s.oracleEnv ?? s.env, settings: s.settings })));
  const r = spawnSync(PYTHON, [join(here, 'lib', 'aws_cli_oracle.py')], {
    input,
    encoding: 'utf8',
    maxBuffer: 64 << 20,
  });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim().split('\n').map((line) => JSON.parse(line));
}

// What quillet signs with for one staged case: { credentials } or { error }.
async function runQuillet(staged, candidates) {
  const standIn = await startStandIn();
  try {
    const env = {
      ...staged.env,
      AWS_ENDPOINT_URL_DYNAMODB: standIn.endpoint,
      AWS_ENDPOINT_URL_STS: standIn.endpoint,
    };
    if (process.env.ASAN_OPTIONS) env.ASAN_OPTIONS = process.env.ASAN_OPTIONS;
    const child = spawnQuillet(['contacts', '--search', 'x'], { env, cwd: staged.home });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    child.stdout.resume();
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    await new Promise((resolve) => child.on('close', resolve));
    clearTimeout(timer);
    if (!standIn.seen) {
      return { error: stderr.trim().split('\n').pop().replace(/^\d{4}\/\d\d\/\d\d \d\d:\d\d:\d\d /, '') };
    }
    return { credentials: await signingKeys(standIn.seen, [...candidates, ...standIn.issued]) };
  } finally {
    await standIn.stop();
  }
}

// The secrets (or tokens, with prefix "TK") a case may sign with: those its files, environment
// and helpers hold, and the command line's own. They check the signature, and name a secret in a
// report without writing it: "secret#2" is the third candidate.
function candidatesOf(c, oracleValue, prefix = 'SK') {
  const found = new Set();
  const texts = [...Object.values(c.files), ...Object.values(c.env)];
  for (const output of Object.values(c.helpers)) texts.push(JSON.stringify(output));
  const pattern = new RegExp(`\\b${prefix}_[A-Za-z0-9_]+`, 'g');
  for (const text of texts) for (const m of text.matchAll(pattern)) found.add(m[0]);
  if (oracleValue) found.add(oracleValue);
  return [...found];
}

function outcome(result, secrets, tokens) {
  if (!result.credentials) return 'refused';
  const { access, secret, token } = result.credentials;
  const name = (value, list, what) => {
    const index = list.indexOf(value);
    return index >= 0 ? `${what}#${index}` : `another ${what}`;
  };
  return `${access} ${name(secret, secrets, 'secret')} ${token ? name(token, tokens, 'token') : 'no token'}`;
}

// Runs both programs on `cases`; `check(staged, oracle)`, if given, runs before the staged homes
// are removed.
async function compare(cases, check = () => {}) {
  const root = mkdtempSync(join(tmpdir(), 'quillet-aws-files-'));
  try {
    const staged = cases.map((c, i) => stage(root, c, i));
    const oracle = runOracle(staged);
    const results = new Array(cases.length);
    let next = 0;
    await Promise.all(
      Array.from({ length: workers }, async () => {
        for (let i = next++; i < cases.length; i = next++) {
          const secrets = candidatesOf(cases[i], oracle[i].credentials?.secret);
          const tokens = candidatesOf(cases[i], oracle[i].credentials?.token, 'TK');
          const quillet = await runQuillet(staged[i], secrets);
          results[i] = {
            name: cases[i].name,
            cli: outcome(oracle[i], secrets, tokens),
            quillet: outcome(quillet, secrets, tokens),
            why: `command line: ${oracle[i].error || 'keys'}; quillet: ${quillet.error ?? 'keys'}`,
          };
        }
      }),
    );
    check(staged, oracle);
    return results;
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

// Differences that are not listed, and listed ones that no longer differ.
function problems(results, listed) {
  const out = [];
  for (const r of results) {
    const differs = r.cli !== r.quillet;
    if (differs && !listed.has(r.name)) {
      out.push(`${r.name}: command line ${r.cli}, quillet ${r.quillet} (${r.why})`);
    } else if (!differs && listed.has(r.name)) {
      out.push(`${r.name}: listed as a difference, but both give ${r.cli}`);
    }
  }
  return out;
}

// The python process and `aws configure export-credentials` agree on a few cases.
function agreeWithTheCommand(staged, oracle) {
  // No role among them: the command itself would ask the real STS.
  for (const name of ['plain-credentials', 'profile-token', 'environment-session-token', 'process', 'missing-profile']) {
    const i = tableCases.findIndex((c) => c.name === name);
    const r = spawnSync(AWS, ['configure', 'export-credentials', '--format', 'process'], {
      env: staged[i].env,
      encoding: 'utf8',
    });
    const cli = r.status === 0 ? JSON.parse(r.stdout) : undefined;
    const python = oracle[i].credentials;
    // Compared without printing: the values are keys, if only a test's.
    const same = isDeepStrictEqual(
      cli ? [cli.AccessKeyId, cli.SecretAccessKey, cli.SessionToken ?? ''] : null,
      python ? [python.access, python.secret, python.token] : null,
    );
    assert.ok(same, `${name}: aws configure export-credentials and botocore differ`);
  }
}

test('the table of quirks: the same keys as the AWS command line, or a listed difference', async (t) => {
  const listed = listedDifferences();
  const results = await compare(tableCases, agreeWithTheCommand);
  for (const r of results) t.diagnostic(`${r.name}: command line ${r.cli}; quillet ${r.quillet}`);
  assert.deepEqual(problems(results, listed), []);
  const names = new Set([...tableCases, ...settingCases].map((c) => c.name));
  assert.deepEqual([...listed.keys()].filter((name) => !names.has(name)), []);
});

test(`generated file pairs (seed ${seed}): the same keys as the AWS command line`, async (t) => {
  t.diagnostic(`seed ${seed}, ${count} cases; set QUILLET_AWS_FILES_SEED to repeat a run`);
  const results = await compare(generatedCases(seed, count));
  assert.deepEqual(problems(results, new Map()), []);
});

// The setting each kind of case compares, as the command line has it and as quillet shows it.
const ORACLE_SETTINGS = {
  attempts: ['max_attempts'],
  endpoint: ['use_fips_endpoint', 'use_dualstack_endpoint'],
  ca_bundle: ['ca_bundle'],
  imds: [],
};

function cliSetting(kind, oracle, imdsRequests) {
  const s = oracle.settings ?? {};
  switch (kind) {
    case 'attempts':
      return typeof s.max_attempts === 'number' ? `${s.max_attempts} attempts` : 'refused';
    case 'endpoint': {
      const name = s.use_fips_endpoint ? 'dynamodb-fips' : 'dynamodb';
      return `${name}.us-east-1.${s.use_dualstack_endpoint ? 'api.aws' : 'amazonaws.com'}`;
    }
    case 'ca_bundle':
      return s.ca_bundle ?? 'no bundle';
    default:
      return imdsRequests > 0 ? 'asks the metadata service' : 'does not ask';
  }
}

// Runs quillet on a setting case and gives what it showed of the setting.
async function quilletSetting(kind, staged) {
  const standIn = await startStandIn({ failing: kind === 'attempts' });
  try {
    const env = { ...staged.env };
    if (kind === 'endpoint') env.HTTPS_PROXY = standIn.endpoint;
    else if (kind === 'imds') env.AWS_EC2_METADATA_SERVICE_ENDPOINT = `${standIn.endpoint}/`;
    else env.AWS_ENDPOINT_URL_DYNAMODB = standIn.endpoint;
    if (process.env.ASAN_OPTIONS) env.ASAN_OPTIONS = process.env.ASAN_OPTIONS;
    const child = spawnQuillet(['contacts', '--search', 'x'], { env, cwd: staged.home });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    child.stdout.resume();
    const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
    await new Promise((resolve) => child.on('close', resolve));
    clearTimeout(timer);
    switch (kind) {
      case 'attempts':
        return standIn.attempts > 0 ? `${standIn.attempts} attempts` : 'refused';
      case 'endpoint':
        return standIn.hosts[0] ?? `no proxy request: ${stderr.trim()}`;
      case 'ca_bundle':
        return /cannot read the CA bundle (\S+) \(/.exec(stderr)?.[1] ?? 'no bundle';
      default:
        return standIn.requests > 0 ? 'asks the metadata service' : 'does not ask';
    }
  } finally {
    await standIn.stop();
  }
}

test('client settings: the same values as the AWS command line, or a listed difference', async (t) => {
  const listed = listedDifferences();
  const root = mkdtempSync(join(tmpdir(), 'quillet-aws-settings-'));
  const metadata = [];
  try {
    const staged = [];
    for (const [i, c] of settingCases.entries()) {
      const s = stage(root, c, i);
      s.settings = ORACLE_SETTINGS[c.observe];
      if (c.observe === 'imds') {
        const standIn = await startStandIn();
        metadata[i] = standIn;
        s.oracleEnv = { ...s.env, AWS_EC2_METADATA_SERVICE_ENDPOINT: `${standIn.endpoint}/` };
      }
      staged.push(s);
    }
    const oracle = runOracle(staged);
    const results = [];
    for (const [i, c] of settingCases.entries()) {
      const quillet = await quilletSetting(c.observe, staged[i]);
      const fill = (text) => text.replaceAll(staged[i].home, '@HOME@');
      const cli = cliSetting(c.observe, oracle[i], metadata[i]?.requests ?? 0);
      results.push({ name: c.name, cli: fill(cli), quillet: fill(quillet), why: oracle[i].error || 'settings' });
      t.diagnostic(`${c.name}: command line ${fill(cli)}; quillet ${fill(quillet)}`);
    }
    assert.deepEqual(problems(results, listed), []);
  } finally {
    await Promise.all(metadata.filter(Boolean).map((s) => s.stop()));
    rmSync(root, { recursive: true, force: true });
  }
});
