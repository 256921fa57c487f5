// A scripted stand-in for DynamoDB on a loopback port, for faults that a real table cannot be
// made to show (a page key that repeats, a trickling body, an error sent with status 200).
// It speaks DynamoDB's JSON protocol over plain HTTP: each request gets the next answer of the
// test's script, whatever it asks, and is recorded with its X-Amz-Target and parsed body so
// that a test can check what the binary sent. Signatures are not checked here; the
// signature-checking proxy of sigv4_check.mjs does that in front of dynalite.
//
// An answer of the script:
//   status   HTTP status, 200 unless given
//   headers  extra response headers; Content-Type, Content-Length and x-amzn-RequestId are
//            set unless given
//   body     a string or Buffer sent as it is (a Buffer is shared, not copied, by the answers
//            that send it), or a value sent as JSON
//   trickle  { bytes, everyMs }: send the body a few bytes at a time, bytes every everyMs
//   cutAfter send only this many bytes of the body, then drop the connection
//   repeat   how many requests this answer serves (1 unless given; Infinity for all)
// A request that finds the script used up is answered 400 with an error that says so.
//
// The script is what a scan in one segment sees. A Scan of a later segment (Segment > 0, when
// the binary reads the table in segments side by side) is answered apart from the script: as
// an empty segment unless the test sets another answer with otherSegments(answer), and
// recorded in segmentRequests, not in requests.
import http from 'node:http';
import { quilletEnv } from './dynamodb.mjs';

const kTargetPrefix = 'DynamoDB_20120810.';
const kEmptySegment = { body: page([]) };

// The body of a whole Scan page as DynamoDB sends it: the items, their Count and ScannedCount,
// and the key to go on from when one is given.
export function page(items, lastEvaluatedKey) {
  const body = { Items: items, Count: items.length, ScannedCount: items.length };
  if (lastEvaluatedKey !== undefined) body.LastEvaluatedKey = lastEvaluatedKey;
  return body;
}

// Starts the stand-in on 127.0.0.1 with a free port. Returns { endpoint, requests,
// segmentRequests, script, otherSegments, env, stop }: script(answers) replaces the script,
// answers later segments as empty again and forgets the recorded requests;
// requests lists { operation, target, body } (body parsed as JSON, or the text when it is
// not JSON); env(extra) is quilletEnv for this endpoint; stop() ends every transfer.
export async function startFakeDynamoDB() {
  let answers = [];
  const requests = [];
  const segmentRequests = [];
  let otherSegments = kEmptySegment;
  const timers = new Set();
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8');
      const target = req.headers['x-amz-target'] ?? '';
      const request = { operation: target.replace(kTargetPrefix, ''), target, body: parse(text) };
      if (request.operation === 'Scan' && request.body?.Segment > 0) {
        segmentRequests.push(request);
        respond(res, { ...otherSegments, number: `segment-${segmentRequests.length}` }, timers);
        return;
      }
      requests.push(request);
      respond(res, nextAnswer(answers, requests.length), timers);
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const endpoint = `http://127.0.0.1:${server.address().port}`;
  let stopped;
  return {
    endpoint,
    requests,
    segmentRequests,
    script(list) {
      answers = list.map((a) => ({ ...a, left: a.repeat ?? 1 }));
      requests.length = 0;
      segmentRequests.length = 0;
      otherSegments = kEmptySegment;
    },
    otherSegments(answer) {
      otherSegments = answer;
    },
    env: (extra = {}) => quilletEnv(endpoint, extra),
    stop() {
      stopped ??= new Promise((resolve) => {
        for (const t of timers) clearInterval(t);
        server.close(() => resolve());
        server.closeAllConnections();
      });
      return stopped;
    },
  };
}

function parse(text) {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// Takes the next answer off the script; the number names the request in x-amzn-RequestId.
function nextAnswer(answers, number) {
  while (answers.length > 0 && answers[0].left <= 0) answers.shift();
  const answer = answers[0] ?? {
    status: 400,
    body: {
      __type: 'com.amazon.coral.validate#ValidationException',
      message: 'the fake DynamoDB has no answer left in its script',
    },
  };
  if (answer.left !== undefined) answer.left--;
  return { ...answer, number };
}

function respond(res, answer, timers) {
  const body = Buffer.isBuffer(answer.body)
    ? answer.body
    : Buffer.from(typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body ?? {}));
  res.writeHead(answer.status ?? 200, {
    'content-type': 'application/x-amz-json-1.0',
    'content-length': body.length,
    'x-amzn-requestid': `fake-${answer.number}`,
    ...answer.headers,
  });
  if (answer.cutAfter !== undefined) {
    res.write(body.subarray(0, answer.cutAfter), () => res.destroy());
  } else if (answer.trickle) {
    trickle(res, body, answer.trickle, timers);
  } else {
    res.end(body);
  }
}

// Sends body in pieces of `bytes` every `everyMs`, stopping early when the client hangs up.
function trickle(res, body, { bytes, everyMs }, timers) {
  let sent = 0;
  res.flushHeaders();
  const timer = setInterval(() => {
    const piece = body.subarray(sent, sent + bytes);
    sent += piece.length;
    if (sent >= body.length) {
      finish();
      res.end(piece);
    } else {
      res.write(piece);
    }
  }, everyMs);
  const finish = () => {
    clearInterval(timer);
    timers.delete(timer);
  };
  timers.add(timer);
  res.on('close', finish);
}
