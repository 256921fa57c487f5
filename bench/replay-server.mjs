// A stand-in for the local DynamoDB that is not the bottleneck, for scripts/bench: it answers
// every Scan page from memory, so that a client reading segments side by side is bounded by the
// network and itself, not by a server that answers one request at a time.
//   node bench/replay-server.mjs TARGET_PORT PORT_FILE
// Listens on a free port of 127.0.0.1 and writes it to PORT_FILE once listening. The first time
// a Scan asks for a page (its Segment, TotalSegments, ExclusiveStartKey and other members) it is
// fetched from the local DynamoDB on 127.0.0.1:TARGET_PORT and recorded; from then on the
// recorded answer is sent: the same status, body and checksum header. Other requests are passed
// on unrecorded. On SIGTERM or SIGINT it prints, to stderr, how many pages it recorded and its
// own median time per replayed page (from the request's last byte to the answer's), and exits.
import http from 'node:http';
import { renameSync, writeFileSync } from 'node:fs';

const [targetArg, portFile] = process.argv.slice(2);
const target = Number(targetArg);
if (!(target > 0) || !portFile) {
  console.error('usage: node bench/replay-server.mjs TARGET_PORT PORT_FILE');
  process.exit(2);
}

// The headers of an answer that are kept; the others (date, connection) are the server's own.
const KEPT = ['content-type', 'x-amz-crc32', 'x-amzn-requestid'];
const upstream = new http.Agent({ keepAlive: true });
const recorded = new Map();
const replayTimes = [];

// The same JSON text for the same value, whatever order a client writes the members in.
function canonical(value) {
  if (Array.isArray(value)) return `[${value.map(canonical).join(',')}]`;
  if (value !== null && typeof value === 'object') {
    const keys = Object.keys(value).sort();
    return `{${keys.map((k) => `${JSON.stringify(k)}:${canonical(value[k])}`).join(',')}}`;
  }
  return JSON.stringify(value);
}

function pageKey(request, body) {
  if (request.headers['x-amz-target'] !== 'DynamoDB_20120810.Scan') return null;
  try {
    return canonical(JSON.parse(body.toString('utf8')));
  } catch {
    return null;
  }
}

// Sends the request on to the local DynamoDB; resolves with its status, kept headers and body.
function fetchUpstream(request, body) {
  return new Promise((resolve, reject) => {
    const headers = { ...request.headers, host: `127.0.0.1:${target}` };
    const out = http.request(
      { host: '127.0.0.1', port: target, method: request.method, path: request.url, headers,
        agent: upstream },
      (answer) => {
        const chunks = [];
        answer.on('data', (c) => chunks.push(c));
        answer.on('end', () => {
          const kept = {};
          for (const name of KEPT) {
            if (answer.headers[name] !== undefined) kept[name] = answer.headers[name];
          }
          resolve({ status: answer.statusCode, headers: kept, body: Buffer.concat(chunks) });
        });
        answer.on('error', reject);
      },
    );
    out.on('error', reject);
    out.end(body);
  });
}

function send(response, page) {
  response.writeHead(page.status, { ...page.headers, 'content-length': page.body.length });
  response.end(page.body);
}

const server = http.createServer({ noDelay: true, keepAliveTimeout: 60000 }, (request, response) => {
  const chunks = [];
  request.on('data', (c) => chunks.push(c));
  request.on('end', async () => {
    const started = process.hrtime.bigint();
    const body = Buffer.concat(chunks);
    const key = pageKey(request, body);
    const page = key === null ? undefined : recorded.get(key);
    if (page) {
      send(response, page);
      replayTimes.push(Number(process.hrtime.bigint() - started) / 1e6);
      return;
    }
    try {
      const fetched = await fetchUpstream(request, body);
      if (key !== null && fetched.status === 200) recorded.set(key, fetched);
      send(response, fetched);
    } catch (err) {
      response.writeHead(502).end(String(err.message));
    }
  });
});

server.listen(0, '127.0.0.1', () => {
  writeFileSync(`${portFile}.tmp`, String(server.address().port));
  renameSync(`${portFile}.tmp`, portFile);
});

function report() {
  const times = replayTimes.sort((a, b) => a - b);
  const median = times.length ? times[Math.floor(times.length / 2)] : 0;
  console.error(`replay-server: ${recorded.size} pages recorded, ${times.length} replayed, ` +
    `median ${median.toFixed(2)} ms a page`);
  process.exit(0);
}
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, report);
