// Runs the quillet binary under test and captures what it writes.
import { spawn, spawnSync } from 'node:child_process';

export const bin = process.env.QUILLET_BIN;
// A program that runs the binary, as QUILLET_RUNNER BINARY ARGS...: the Windows build's wine-run.
export const runner = process.env.QUILLET_RUNNER || '';
export const windows = bin?.endsWith('.exe') ?? false;

// Checked when a run starts, so that modules using only baseEnv load without a binary.
function binary() {
  if (!bin) throw new Error('QUILLET_BIN must name the quillet binary under test');
  return bin;
}

// The program to start and its arguments.
function command(args) {
  return runner ? [runner, [binary(), ...args]] : [binary(), args];
}

// A minimal environment: no AWS settings or home directory leak in from the caller.
export function baseEnv(extra = {}) {
  const env = { PATH: process.env.PATH, LANG: 'C.UTF-8', TZ: 'UTC' };
  if (process.env.ASAN_OPTIONS) env.ASAN_OPTIONS = process.env.ASAN_OPTIONS;
  if (process.env.UBSAN_OPTIONS) env.UBSAN_OPTIONS = process.env.UBSAN_OPTIONS;
  return { ...env, ...extra };
}

// Runs quillet synchronously; returns { status, stdout, stderr } with text outputs.
export function run(args, { env = baseEnv(), cwd, input } = {}) {
  const r = spawnSync(...command(args), { env, cwd, input, encoding: 'utf8', timeout: 120000 });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr };
}

// Runs quillet without blocking the event loop (needed while an in-process server answers).
// Gives { status, signal, stdout, stderr, timedOut }; with timeoutMs, a run still going after
// that long is killed and gives timedOut true, so that a hang fails a test instead of stalling it.
export function runAsync(args, { env = baseEnv(), cwd, input, timeoutMs } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(...command(args), { env, cwd });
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
