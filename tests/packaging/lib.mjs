// Helpers of the installation and packaging tests.
import assert from 'node:assert/strict';
import { execFile, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  createAccountsTable,
  quilletEnv,
  readAccountsFixture,
  seedItems,
  startLocalDynamoDB,
} from '../e2e/lib/dynamodb.mjs';
import { ORG } from '../e2e/lib/org.mjs';

// A program that runs the packaged one, as QUILLET_RUNNER PROGRAM ARGS...: qemu-aarch64 for the
// packages of the Linux arm64 build; empty for a program of this machine's own architecture.
export const runner = process.env.QUILLET_RUNNER || '';

// Starts a packaged program (through the runner, if any) and waits for it; gives spawnSync's
// answer.
export function runProgram(program, args, options = {}) {
  const [file, argv] = runner ? [runner, [program, ...args]] : [program, args];
  return spawnSync(file, argv, { encoding: 'utf8', ...options });
}

// Runs a tool that must succeed, with input as its standard input; gives its standard output.
export function runTool(command, args, { env = process.env, cwd, input } = {}) {
  const r = spawnSync(command, args, { env, cwd, input, encoding: 'utf8', timeout: 300000 });
  if (r.error) throw r.error;
  assert.equal(r.status, 0, `${command} ${args.join(' ')} failed:\n${r.stdout}${r.stderr}`);
  return r.stdout;
}

// The regular files below dir, as sorted paths relative to it.
export function listFiles(dir) {
  return fs
    .readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(dir, path.join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}

// Runs cpack with one generator on the release build into a new folder of out; gives the path of
// the one package whose name ends with suffix.
export function makePackage(build, generator, out, suffix) {
  runTool('cpack', ['--config', path.join(build, 'CPackConfig.cmake'), '-G', generator, '-B', out]);
  const made = fs.readdirSync(out).filter((name) => name.endsWith(suffix));
  assert.equal(made.length, 1, made.join(' '));
  return path.join(out, made[0]);
}

// The architecture of an ELF program in RPM's words (x86_64, aarch64), from its header.
export function rpmArchitecture(program, readelf = process.env.QUILLET_READELF || 'readelf') {
  const machine = /Machine:\s+(.+)/.exec(runTool(readelf, ['-h', program]))[1].trim();
  const names = { 'Advanced Micro Devices X86-64': 'x86_64', AArch64: 'aarch64' };
  assert.ok(names[machine], `no architecture name for ${machine}`);
  return names[machine];
}

// Runs a search of a local table with the packaged program and with the test build's
// (QUILLET_BIN): the same status, report and messages.
export async function assertSearchesLikeTheTestBuild(program) {
  const db = await startLocalDynamoDB();
  try {
    await createAccountsTable(db.client);
    await seedItems(db.client, readAccountsFixture(undefined, { org: ORG }));
    const env = quilletEnv(db.endpoint);
    const args = ['contacts', '--search', 'petrova', '--search', 'brennan'];
    // Run without blocking: the table answers from this process.
    const run = (file, prefix = []) =>
      new Promise((resolve, reject) => {
        const [command, argv] = prefix.length ? [prefix[0], [file, ...args]] : [file, args];
        execFile(command, argv, { env, timeout: 60000 }, (error, stdout, stderr) => {
          if (error && typeof error.code !== 'number') reject(error);
          else resolve({ status: error ? error.code : 0, stdout, stderr });
        });
      });
    const packaged = await run(program, runner ? [runner] : []);
    assert.equal(packaged.status, 0, packaged.stderr);
    assert.match(packaged.stdout, /^Account \d{12} /m);
    assert.deepEqual(packaged, await run(process.env.QUILLET_BIN));
  } finally {
    await db.stop();
  }
}
