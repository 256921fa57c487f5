// What the TLS tests share: self-signed certificates made with openssl, and an HTTPS proxy on
// loopback that tunnels each CONNECT to one port and counts the tunnels it opened.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import https from 'node:https';
import net from 'node:net';

// A self-signed certificate for `name` (its subject and only DNS name), written into `dir` as
// NAME-key.pem and NAME.pem.
export function selfSigned(dir, name) {
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', `/CN=${name}`,
    '-addext', `subjectAltName=DNS:${name}`, '-keyout', join(dir, `${name}-key.pem`),
    '-out', join(dir, `${name}.pem`),
  ], { stdio: 'ignore' });
}

// Starts the proxy with `tls` ({ key, cert }) on 127.0.0.1 and a free port; whatever host a
// CONNECT names, the tunnel goes to 127.0.0.1:`upstreamPort`. Returns { port, connects, close };
// `connects` counts the tunnels, and a test may set it to 0.
export async function startConnectProxy(tls, upstreamPort) {
  const server = https.createServer(tls, (req, res) => res.writeHead(405).end());
  const proxy = {
    port: 0,
    connects: 0,
    close: () => {
      server.close();
      server.closeAllConnections();
    },
  };
  server.on('connect', (req, socket, head) => {
    proxy.connects += 1;
    const upstream = net.connect(upstreamPort, '127.0.0.1', () => {
      socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      upstream.write(head);
      upstream.pipe(socket);
      socket.pipe(upstream);
    });
    upstream.on('error', () => socket.destroy());
    socket.on('error', () => upstream.destroy());
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  proxy.port = server.address().port;
  return proxy;
}
