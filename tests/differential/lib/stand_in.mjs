// One loopback stand-in for a run of quillet: it answers STS AssumeRole with keys made from the
// caller's access key and the role (the rule of aws_cli_oracle.py), records the first DynamoDB
// request and answers it with a refusal, so that the run ends there. Which secret signed that
// request is found by checking the signature with each candidate through the AWS SDK for
// JavaScript's signer (verifyRequest), never by comparing secrets sent.
import http from 'node:http';
import { verifyRequest } from '../../e2e/lib/sigv4_check.mjs';

// The keys the stand-ins (this one and the oracle's) give for role_arn assumed with `source`.
export function assumedKeys(source, roleArn) {
  const name = roleArn.slice(roleArn.lastIndexOf('/') + 1);
  return { access: `AR_${name}_${source}`, secret: `SR_${name}_${source}`, token: `TR_${name}_${source}` };
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function accessKeyOf(headers) {
  return /Credential=([^/]+)\//.exec(headers.authorization ?? '')?.[1] ?? '';
}

// Starts the stand-in on a free loopback port. Gives { endpoint, seen, issued, requests,
// hosts, stop }: seen holds the first DynamoDB request ({ method, url, headers, body }), issued
// the secrets that AssumeRole handed out, requests the number of requests, attempts those of
// the first DynamoDB request, hosts the hosts asked
// for as a proxy. With `failing`, every DynamoDB request is answered 500 (retried by quillet).
export async function startStandIn({ failing = false } = {}) {
  const state = { seen: undefined, issued: [], requests: 0, attempts: 0, hosts: [] };
  const server = http.createServer(async (req, res) => {
    const body = await readBody(req);
    const headers = req.headersDistinct;
    state.requests++;
    if (req.headers['x-amz-target'] && failing) {
      // Attempts of one request carry the same body; a scan's other segments do not.
      state.firstBody ??= body.toString();
      if (body.toString() === state.firstBody) state.attempts++;
      const answer = JSON.stringify({ __type: 'com.amazonaws.dynamodb.v20120810#InternalServerError' });
      res.writeHead(500, { 'content-type': 'application/x-amz-json-1.0' }).end(answer);
      return;
    }
    if (req.headers['x-amz-target']) {
      state.seen ??= { method: req.method, url: req.url, headers, body };
      const answer = JSON.stringify({
        __type: 'com.amazonaws.dynamodb.v20120810#AccessDeniedException',
        message: 'stand-in: recorded',
      });
      res.writeHead(400, { 'content-type': 'application/x-amz-json-1.0' }).end(answer);
      return;
    }
    const form = new URLSearchParams(body.toString());
    if (form.get('Action') !== 'AssumeRole') {
      res.writeHead(400, { 'content-type': 'text/xml' }).end('<ErrorResponse/>');
      return;
    }
    const keys = assumedKeys(accessKeyOf(req.headers), form.get('RoleArn') ?? '');
    state.issued.push(keys.secret);
    res.writeHead(200, { 'content-type': 'text/xml' }).end(
      '<AssumeRoleResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/"><AssumeRoleResult>' +
        `<Credentials><AccessKeyId>${keys.access}</AccessKeyId>` +
        `<SecretAccessKey>${keys.secret}</SecretAccessKey><SessionToken>${keys.token}</SessionToken>` +
        '<Expiration>2099-01-01T00:00:00Z</Expiration></Credentials><AssumedRoleUser>' +
        '<Arn>arn:aws:sts::111111111111:assumed-role/r/s</Arn><AssumedRoleId>AROA:s</AssumedRoleId>' +
        '</AssumedRoleUser></AssumeRoleResult></AssumeRoleResponse>',
    );
  });
  // As an HTTPS proxy it records the host asked for and refuses the tunnel.
  server.on('connect', (req, socket) => {
    state.hosts.push(req.url.replace(/:443$/, ''));
    socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n');
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  return {
    endpoint: `http://127.0.0.1:${server.address().port}`,
    get seen() {
      return state.seen;
    },
    issued: state.issued,
    get requests() {
      return state.requests;
    },
    get attempts() {
      return state.attempts;
    },
    hosts: state.hosts,
    stop: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

// The keys that signed `request`: { access, secret, token }, the secret being the first of
// `candidates` whose signature matches, or undefined when none does.
export async function signingKeys(request, candidates) {
  const headers = Object.fromEntries(
    Object.entries(request.headers).map(([name, values]) => [name, [values].flat().join(',')]),
  );
  const access = accessKeyOf(headers);
  const token = headers['x-amz-security-token'] ?? '';
  for (const secret of candidates) {
    const creds = { accessKeyId: access, secretAccessKey: secret };
    if (token) creds.sessionToken = token;
    const result = await verifyRequest(request, { credentials: [creds] });
    if (result.ok) return { access, secret, token };
  }
  return { access, secret: undefined, token };
}
