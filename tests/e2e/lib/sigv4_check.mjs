// A loopback proxy in front of the local DynamoDB that checks each request's SigV4 signature
// against the AWS SDK for JavaScript's signer before passing it on. Tests route quillet through
// it to show that our signing agrees with the SDK's, request for request.
//
// Every request is re-signed with @smithy/signature-v4, using the same X-Amz-Date, the same
// signed headers, path, query and body, and the known credentials; the request is forwarded
// only when the two signatures agree, and is otherwise answered the way DynamoDB answers a bad
// signature (400, InvalidSignatureException). Each check is recorded without any secret.
import { createHash } from 'node:crypto';
import http from 'node:http';
import { SignatureV4 } from '@smithy/signature-v4';
import { Hash } from '@smithy/hash-node';
import { LOCAL_CREDENTIALS, REGION } from './dynamodb.mjs';

const kMaxSkewMs = 15 * 60 * 1000;
// Hop-by-hop headers, and those that change when the body is passed on whole.
const kNotForwarded = new Set(['connection', 'keep-alive', 'expect', 'transfer-encoding', 'te']);

// Starts the proxy on a free loopback port, forwarding to target (an http:// endpoint).
// credentials: one { accessKeyId, secretAccessKey, sessionToken? } or an array of them;
// maxSkewMs: how far X-Amz-Date may be from now (15 minutes, as at AWS).
// Returns { endpoint, results, stop }; results gets one entry per request:
// { ok, reason, method, path, operation, accessKeyId, region, service, signedHeaders }.
export async function startSigV4Proxy({
  target,
  credentials = LOCAL_CREDENTIALS,
  region = REGION,
  service = 'dynamodb',
  maxSkewMs = kMaxSkewMs,
} = {}) {
  const known = [credentials].flat();
  const results = [];
  const server = http.createServer(async (req, res) => {
    try {
      const body = await readBody(req);
      const result = await verifyRequest(
        { method: req.method, url: req.url, headers: req.headersDistinct, body },
        { credentials: known, region, service, maxSkewMs },
      );
      results.push(result);
      if (result.ok) forward(target, req, body, res);
      else reject(res, result.reason);
    } catch (err) {
      res.writeHead(500, { 'content-type': 'text/plain' }).end(`sigv4 proxy: ${err.message}\n`);
    }
  });
  await new Promise((resolve, rejectListen) => {
    server.once('error', rejectListen);
    server.listen(0, '127.0.0.1', resolve);
  });
  const endpoint = `http://127.0.0.1:${server.address().port}`;
  let stopped;
  const stop = () => {
    stopped ??= new Promise((resolve) => {
      server.close(() => resolve());
      server.closeAllConnections();
    });
    return stopped;
  };
  return { endpoint, results, stop };
}

// Checks one received request: { method, url (path and query), headers (lower-case name ->
// array of values), body (Buffer) }. Gives the record described at startSigV4Proxy.
// Options as for startSigV4Proxy, credentials as an array.
export async function verifyRequest(request, options) {
  const { credentials, region = REGION, service = 'dynamodb', maxSkewMs = kMaxSkewMs } = options;
  const headers = Object.fromEntries(
    Object.entries(request.headers).map(([name, values]) => [name, [values].flat().join(',')]),
  );
  const url = new URL(request.url, 'http://localhost');
  const result = {
    ok: false,
    reason: '',
    method: request.method,
    path: url.pathname,
    operation: headers['x-amz-target'],
    accessKeyId: undefined,
    region: undefined,
    service: undefined,
    signedHeaders: [],
  };
  const fail = (reason) => Object.assign(result, { reason });

  const auth = parseAuthorization(headers.authorization);
  if (!auth) return fail('no AWS4-HMAC-SHA256 Authorization header');
  const [accessKeyId, day, scopeRegion, scopeService, terminator] = auth.credential.split('/');
  Object.assign(result, { accessKeyId, region: scopeRegion, service: scopeService });
  result.signedHeaders = auth.signedHeaders.split(';');

  const amzDate = headers['x-amz-date'] ?? '';
  const signingDate = parseAmzDate(amzDate);
  if (!signingDate) return fail(`X-Amz-Date is missing or malformed: "${amzDate}"`);
  if (Math.abs(Date.now() - signingDate.getTime()) > maxSkewMs) return fail('X-Amz-Date skewed');
  if (day !== amzDate.slice(0, 8)) return fail('credential scope date differs from X-Amz-Date');
  if (scopeRegion !== region) return fail(`scope region is "${scopeRegion}", not "${region}"`);
  if (scopeService !== service) return fail(`scope service is "${scopeService}"`);
  if (terminator !== 'aws4_request') return fail('scope does not end in aws4_request');
  const creds = credentials.find((c) => c.accessKeyId === accessKeyId);
  if (!creds) return fail(`unknown access key id "${accessKeyId}"`);

  const signed = result.signedHeaders;
  const problem = headerProblem(signed, headers, request.body, creds);
  if (problem) return fail(problem);

  const toSign = { method: request.method, url, headers, body: request.body, signed };
  const expected = await sdkAuthorization(toSign, { creds, region, service, signingDate });
  if (expected.signedHeaders !== auth.signedHeaders) {
    return fail(`SDK signed ${expected.signedHeaders}, request signed ${auth.signedHeaders}`);
  }
  if (expected.signature !== auth.signature) return fail('signature differs from the SDK signer');
  return Object.assign(result, { ok: true });
}

// What is wrong with the signed header list, the headers or the body hash, or '' if nothing.
function headerProblem(signed, headers, body, creds) {
  if (signed.join(';') !== [...signed].sort().join(';')) return 'SignedHeaders not sorted';
  for (const name of ['host', 'x-amz-date']) {
    if (!signed.includes(name)) return `${name} is not signed`;
  }
  const missing = signed.filter((name) => headers[name] === undefined);
  if (missing.length) return `signed headers not sent: ${missing.join(',')}`;
  const claimed = headers['x-amz-content-sha256'];
  if (claimed !== undefined && claimed !== createHash('sha256').update(body).digest('hex')) {
    return 'x-amz-content-sha256 does not match the body';
  }
  if (creds.sessionToken && headers['x-amz-security-token'] !== creds.sessionToken) {
    return 'x-amz-security-token is missing or wrong';
  }
  return '';
}

// The Authorization that the SDK's signer gives the same request (only the headers named in
// signed), parsed.
async function sdkAuthorization({ method, url, headers, body, signed }, scope) {
  const { creds, region, service, signingDate } = scope;
  const signer = new SignatureV4({
    credentials: { ...creds },
    region,
    service,
    sha256: Hash.bind(null, 'sha256'),
    uriEscapePath: true,
    applyChecksum: false,
  });
  const query = {};
  for (const [key, value] of url.searchParams) {
    query[key] = key in query ? [query[key], value].flat() : value;
  }
  const request = {
    method,
    protocol: 'http:',
    hostname: url.hostname,
    path: url.pathname,
    query,
    headers: Object.fromEntries(signed.map((name) => [name, headers[name]])),
    body,
  };
  const out = await signer.sign(request, { signingDate, signableHeaders: new Set(signed) });
  return parseAuthorization(out.headers.authorization);
}

// "AWS4-HMAC-SHA256 Credential=..., SignedHeaders=..., Signature=..." -> its three parts.
function parseAuthorization(value) {
  const m =
    /^AWS4-HMAC-SHA256 +Credential=([^, ]+), *SignedHeaders=([^, ]+), *Signature=([0-9a-f]+)$/.exec(
      value ?? '',
    );
  return m ? { credential: m[1], signedHeaders: m[2], signature: m[3] } : undefined;
}

// "YYYYMMDDTHHMMSSZ" -> Date, or undefined.
function parseAmzDate(text) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(text);
  if (!m) return undefined;
  const [, y, mo, d, h, mi, s] = m.map(Number);
  return new Date(Date.UTC(y, mo - 1, d, h, mi, s));
}

function readBody(req) {
  return new Promise((resolve, rejectRead) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', rejectRead);
  });
}

function endToEnd(headers) {
  return Object.fromEntries(Object.entries(headers).filter(([name]) => !kNotForwarded.has(name)));
}

function forward(target, req, body, res) {
  const headers = { ...endToEnd(req.headers), 'content-length': String(body.length) };
  const options = { method: req.method, headers };
  const upstream = http.request(new URL(req.url, target), options, (answer) => {
    res.writeHead(answer.statusCode, endToEnd(answer.headers));
    answer.pipe(res);
  });
  upstream.on('error', (err) => {
    res.writeHead(502, { 'content-type': 'text/plain' }).end(`sigv4 proxy: ${err.message}\n`);
  });
  upstream.end(body);
}

function reject(res, reason) {
  const body = JSON.stringify({
    __type: 'com.amazon.coral.service#InvalidSignatureException',
    message:
      'The request signature we calculated does not match the signature you provided. ' +
      `(${reason})`,
  });
  res.writeHead(400, {
    'content-type': 'application/x-amz-json-1.0',
    'content-length': Buffer.byteLength(body),
    'x-amzn-requestid': 'SIGV4PROXYREJECTED',
  });
  res.end(body);
}
