// Runs the quillet binary under test and captures what it writes.
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, symlinkSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

export const bin = process.env.QUILLET_BIN;
// A program that runs the binary, as QUILLET_RUNNER BINARY ARGS...: the Windows build's
// wine-run, or qemu-aarch64 for the Linux arm64 build's program.
export const runner = process.env.QUILLET_RUNNER || '';
export const windows = bin?.endsWith('.exe') ?? false;
// Whether the binary is a test build's, which reads the test hooks (QUILLET_TEST_STALL_GUARD);
// a release binary never does.
export const testHooks = process.env.QUILLET_TEST_HOOKS === '1';
// Whether the binary is a portable Linux program, run inside an empty root (QUILLET_RUNNER is
// tests/portable/empty-root): it trusts a bundle it finds or is named, never a CA directory of
// the system's unless SSL_CERT_DIR names one.
export const portable = process.env.QUILLET_PORTABLE === '1';

// Checked when a run starts, so that modules using only baseEnv load without a binary.
function binary() {
  if (!bin) throw new Error('QUILLET_BIN must name the quillet binary under test');
  return bin;
}

// The variables that wine sets itself for a Windows program; the Windows build's launcher
// (QUILLET_WINE_LAUNCHER) gives them the test's values instead.
const WINE_OWNED = ['HOME', 'USERPROFILE', 'HOMEDRIVE', 'HOMEPATH'];
// Variables that hold a path, given to the Windows program in its own form.
const PATH_VARIABLES = [
  'HOME',
  'USERPROFILE',
  'AWS_CONFIG_FILE',
  'AWS_SHARED_CREDENTIALS_FILE',
  'AWS_WEB_IDENTITY_TOKEN_FILE',
  'AWS_CONTAINER_AUTHORIZATION_TOKEN_FILE',
  'AWS_CA_BUNDLE',
];

// An absolute path of this machine as the program under test names it: unchanged on Linux;
// for the Windows program under wine, on drive Z: (the machine's root) with backslashes.
export function hostPath(path) {
  return windows && path.startsWith('/') ? `Z:${path.replaceAll('/', '\\')}` : path;
}

// The environment the Windows program is started with.
function windowsEnv(env) {
  const out = { ...env };
  for (const name of PATH_VARIABLES) if (out[name] !== undefined) out[name] = hostPath(out[name]);
  for (const name of WINE_OWNED) {
    if (out[name] === undefined) out[`QUILLET_WINE_UNSET_${name}`] = '1';
    else out[`QUILLET_WINE_SET_${name}`] = out[name];
    delete out[name];
  }
  return out;
}

// The program to start, its arguments and node's spawn options; `program` is another build of
// quillet to run in place of QUILLET_BIN.
function command(args, options = {}, program = binary()) {
  if (!runner) return [program, args, options];
  if (!windows) return [runner, [program, ...args], options];
  const launcher = process.env.QUILLET_WINE_LAUNCHER;
  if (!launcher) throw new Error('QUILLET_WINE_LAUNCHER must name the launcher of the Windows tests');
  const env = windowsEnv(options.env ?? process.env);
  return [runner, [launcher, program, ...args], { ...options, env }];
}

// Makes DIR/quillet a command that runs the binary under test, for shells that start it by
// name or path: a link to the binary or, for a Linux binary that runs through a runner, a
// script that starts it through the runner. Gives the command's path.
export function installCommand(dir) {
  const path = join(dir, 'quillet');
  if (!runner || windows) {
    symlinkSync(resolve(binary()), path);
    return path;
  }
  const quote = (word) => `'${word.replaceAll("'", "'\\''")}'`;
  writeFileSync(path, `#!/bin/sh\nexec ${quote(runner)} ${quote(resolve(binary()))} "$@"\n`);
  chmodSync(path, 0o755);
  return path;
}

// Starts quillet (through the runner, if any) with node's spawn options; gives the child.
export function spawnQuillet(args, options) {
  return spawn(...command(args, options));
}

// Runs quillet to its end with node's spawnSync options; gives spawnSync's result.
export function spawnQuilletSync(args, options) {
  return spawnSync(...command(args, options));
}

// A minimal environment: no AWS settings or home directory leak in from the caller.
export function baseEnv(extra = {}) {
  const env = { PATH: process.env.PATH, LANG: 'C.UTF-8', TZ: 'UTC' };
  if (process.env.ASAN_OPTIONS) env.ASAN_OPTIONS = process.env.ASAN_OPTIONS;
  if (process.env.UBSAN_OPTIONS) env.UBSAN_OPTIONS = process.env.UBSAN_OPTIONS;
  // The number of scan segments a run of the test files may choose (tests/CMakeLists.txt).
  if (process.env.QUILLET_SCAN_SEGMENTS) env.QUILLET_SCAN_SEGMENTS = process.env.QUILLET_SCAN_SEGMENTS;
  return { ...env, ...extra };
}

// Runs quillet (or `program`, another build of it) synchronously; returns
// { status, stdout, stderr } with text outputs.
export function run(args, { env = baseEnv(), cwd, input, program } = {}) {
  const r = spawnSync(
    ...command(args, { env, cwd, input, encoding: 'utf8', timeout: 120000 }, program),
  );
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

// Runs quillet without blocking the event loop (needed while an in-process server answers).
// Gives { status, signal, stdout, stderr, timedOut }; with timeoutMs, a run still going after
// that long is killed and gives timedOut true, so that a hang fails a test instead of stalling it.
// With `through`, a command and its arguments, the run is started as that command followed by
// the usual command line (a wrapper that ends by executing its remaining arguments).
export function runAsync(args, { env = baseEnv(), cwd, input, timeoutMs, through = [] } = {}) {
  return new Promise((resolve, reject) => {
    const [file, argv, options] = command(args, { env, cwd });
    const child = through.length
      ? spawn(through[0], [...through.slice(1), file, ...argv], options)
      : spawn(file, argv, options);
    let stdout = '';
    let stderr = '';
    let timedOut = false;
    const timer =
      timeoutMs &&
      setTimeout(() => {
        timedOut = true;
        child.kill('SIGKILL');
      }, timeoutMs);
    child.stdout.setEncoding('utf8').on('data', (d) => (stdout += d));
    child.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
    child.on('error', reject);
    child.on('close', (status, signal) => {
      clearTimeout(timer);
      resolve({ status, signal, stdout, stderr, timedOut });
    });
    if (input !== undefined) child.stdin.end(input);
    else child.stdin.end();
  });
}

// Log lines start with "YYYY/MM/DD HH:MM:SS "; this removes that prefix from each entry.
export function stripLogPrefixes(text) {
  return text.replace(/^\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2} /gm, '');
}
