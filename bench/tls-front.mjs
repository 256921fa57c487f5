// A TLS front for scripts/bench: it ends TLS on a loopback port and carries each connection's
// bytes to a plain server on loopback, so that a far-network run over HTTPS can put
// bench/delay-proxy.mjs in front of it and every handshake message crosses the delay.
//   node bench/tls-front.mjs CERT_FILE KEY_FILE TARGET_PORT PORT_FILE
// Listens on a free port of 127.0.0.1, writes it to PORT_FILE once listening, forwards each
// connection to 127.0.0.1:TARGET_PORT, and serves until SIGTERM or SIGINT. It takes the key
// share that OpenSSL's clients send first (X25519), as AWS's endpoints do, so that no handshake
// pays a HelloRetryRequest's extra round trip.
import net from 'node:net';
import tls from 'node:tls';
import { readFileSync, renameSync, writeFileSync } from 'node:fs';

const [certFile, keyFile, targetArg, portFile] = process.argv.slice(2);
const target = Number(targetArg);
if (!certFile || !keyFile || !(target > 0) || !portFile) {
  console.error('usage: node bench/tls-front.mjs CERT_FILE KEY_FILE TARGET_PORT PORT_FILE');
  process.exit(2);
}

const server = tls.createServer(
  { cert: readFileSync(certFile), key: readFileSync(keyFile), ecdhCurve: 'X25519:P-256:P-384' },
  (client) => {
    client.setNoDelay(true);
    const upstream = net.connect({ host: '127.0.0.1', port: target, noDelay: true });
    client.pipe(upstream);
    upstream.pipe(client);
    client.on('error', () => upstream.destroy());
    upstream.on('error', () => client.destroy());
  },
);
server.on('tlsClientError', () => {});

server.listen(0, '127.0.0.1', () => {
  writeFileSync(`${portFile}.tmp`, String(server.address().port));
  renameSync(`${portFile}.tmp`, portFile);
});
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => process.exit(0));
