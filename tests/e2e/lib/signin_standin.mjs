// A loopback stand-in for the AWS Sign-In service's token endpoint (POST /v1/token), which the
// binary calls to renew the keys of a console sign-in ("aws login"). Every request is checked
// on its own, with nothing of the binary's code: the path, the JSON body, that no
// Authorization header is sent, and the DPoP proof (RFC 9449): its header and claims, its
// public key against the one of the cache file's dpopKey, and its ES256 signature verified with
// node's WebCrypto. A request that passes gets the test's next answer; one that fails is
// refused with INVALID_REQUEST and its problems are recorded.
//
// Answers are { status, body, delayMs } (body a value sent as JSON, sent delayMs after the
// request when given); newCredentials(keys) makes the service's success answer,
// signInError(status, code) one of its errors.
import { createPrivateKey, createPublicKey, webcrypto } from 'node:crypto';
import http from 'node:http';

const kMaxClockDifferenceSeconds = 60;
const kUuid4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// The success answer of CreateOAuth2Token: the new keys, their lifetime and the next refresh
// token.
export function newCredentials(keys, refreshToken, expiresIn = 900) {
  return {
    status: 200,
    body: {
      accessToken: {
        accessKeyId: keys.accessKeyId,
        secretAccessKey: keys.secretAccessKey,
        sessionToken: keys.sessionToken,
      },
      expiresIn,
      refreshToken,
      tokenType: 'aws_sigv4',
    },
  };
}

// An error answer as the service sends it: the exception's name and the OAuth error code.
export function signInError(status, code) {
  const type = status === 400 ? 'ValidationException' : 'AccessDeniedException';
  return { status, body: { __type: type, error: code, message: `stand-in refuses: ${code}` } };
}

// Starts the stand-in on 127.0.0.1 with a free port. expect: { clientId, refreshToken, dpopKey
// (the PEM of the cache file) }, read again for each request so that a test may change it;
// answers: the answers in order (the last one repeats). Returns { url, checks, stop }: checks
// gets one { ok, problems, jti } per request.
export async function startSignInStandIn({ expect, answers }) {
  const checks = [];
  const seenJti = new Set();
  let served = 0;
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', async () => {
      const url = `http://127.0.0.1:${server.address().port}`;
      const check = await checkRequest(req, Buffer.concat(chunks), url, expect(), seenJti);
      checks.push(check);
      const answer = check.ok
        ? answers[Math.min(served++, answers.length - 1)]
        : { status: 400, body: { error: 'INVALID_REQUEST', message: check.problems.join('; ') } };
      if (answer.delayMs) await new Promise((resolve) => setTimeout(resolve, answer.delayMs));
      const body = Buffer.from(JSON.stringify(answer.body));
      res.writeHead(answer.status, {
        'content-type': 'application/json',
        'content-length': body.length,
        'x-amzn-requestid': `signin-${checks.length}`,
      });
      res.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  let stopped;
  return {
    url,
    checks,
    stop() {
      stopped ??= new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
      return stopped;
    },
  };
}

function decodeJson(part) {
  return JSON.parse(Buffer.from(part, 'base64url').toString('utf8'));
}

// Every check of one request; ok when there is no problem.
async function checkRequest(req, body, url, expect, seenJti) {
  const problems = [];
  const problem = (text) => problems.push(text);
  if (req.method !== 'POST' || req.url !== '/v1/token') problem(`${req.method} ${req.url}`);
  if (req.headers['content-type'] !== 'application/json') problem('Content-Type is not JSON');
  if (req.headers.authorization !== undefined) problem('an Authorization header was sent');
  try {
    const sent = JSON.parse(body.toString('utf8'));
    const want = {
      clientId: expect.clientId,
      grantType: 'refresh_token',
      refreshToken: expect.refreshToken,
    };
    if (JSON.stringify(Object.entries(sent).sort()) !== JSON.stringify(Object.entries(want).sort())) {
      problem(`the body has members ${Object.keys(sent).join(',')} or the wrong values`);
    }
  } catch {
    problem('the body is not JSON');
  }
  let jti;
  const proof = req.headers.dpop;
  const parts = typeof proof === 'string' ? proof.split('.') : [];
  if (parts.length !== 3) {
    problem('no DPoP proof of three parts');
  } else {
    jti = await checkProof(parts, `${url}/v1/token`, expect.dpopKey, seenJti, problem);
  }
  return { ok: problems.length === 0, problems, jti };
}

async function checkProof([headerPart, claimsPart, signaturePart], htu, keyPem, seenJti, problem) {
  let header;
  let claims;
  try {
    header = decodeJson(headerPart);
    claims = decodeJson(claimsPart);
  } catch {
    problem('the proof header or claims are not base64url JSON');
    return undefined;
  }
  if (header.typ !== 'dpop+jwt' || header.alg !== 'ES256') problem('typ/alg are not dpop+jwt/ES256');
  const jwk = header.jwk ?? {};
  const expected = createPublicKey(createPrivateKey(keyPem)).export({ format: 'jwk' });
  if (jwk.kty !== 'EC' || jwk.crv !== 'P-256') problem('the jwk is not an EC P-256 key');
  for (const coordinate of ['x', 'y']) {
    if (Buffer.from(jwk[coordinate] ?? '', 'base64url').length !== 32) {
      problem(`jwk.${coordinate} is not 32 bytes`);
    }
    if (jwk[coordinate] !== expected[coordinate]) problem(`jwk.${coordinate} is not the cached key's`);
  }
  if (!kUuid4.test(claims.jti ?? '')) problem('jti is not a random UUID');
  if (seenJti.has(claims.jti)) problem('jti was used before');
  seenJti.add(claims.jti);
  if (claims.htm !== 'POST') problem('htm is not POST');
  if (claims.htu !== htu) problem(`htu is ${claims.htu}, not ${htu}`);
  const now = Math.floor(Date.now() / 1000);
  if (!Number.isInteger(claims.iat) || Math.abs(claims.iat - now) > kMaxClockDifferenceSeconds) {
    problem('iat is not the current time in whole seconds');
  }
  if ('ath' in claims || 'nonce' in claims) problem('the claims hold ath or nonce');
  const signature = Buffer.from(signaturePart, 'base64url');
  if (signature.length !== 64) {
    problem('the signature is not 64 bytes (r||s)');
    return claims.jti;
  }
  try {
    const key = await webcrypto.subtle.importKey(
      'jwk',
      { kty: 'EC', crv: 'P-256', x: expected.x, y: expected.y },
      { name: 'ECDSA', namedCurve: 'P-256' },
      false,
      ['verify'],
    );
    const valid = await webcrypto.subtle.verify(
      { name: 'ECDSA', hash: 'SHA-256' },
      key,
      signature,
      Buffer.from(`${headerPart}.${claimsPart}`, 'ascii'),
    );
    if (!valid) problem('the ES256 signature does not verify');
  } catch (err) {
    problem(`the signature cannot be checked: ${err.message}`);
  }
  return claims.jti;
}
