// A loopback HTTP proxy that records where each request was headed and passes none of them on,
// so that a test learns which host the binary chose without anything leaving the machine. A
// CONNECT (how HTTPS travels through a proxy) is recorded as "host:port" and refused with 403;
// a plain-HTTP request in absolute form is recorded as its URL's host and port and answered 502.
import http from 'node:http';

// Starts the proxy on 127.0.0.1 with a free port. Returns { url, hosts, settled, stop }:
// settled() resolves once every connection made so far has closed, so that what a finished run
// asked for is all in `hosts` (a run that ends while its other connections' requests are still on
// their way leaves them to be read after it has gone).
export async function startRecordingProxy() {
  const hosts = [];
  let open = 0;
  const waiting = [];
  const server = http.createServer((req, res) => {
    try {
      hosts.push(new URL(req.url).host);
    } catch {
      hosts.push(`not a proxy request: ${req.url}`);
    }
    req.resume();
    res.writeHead(502, { 'content-type': 'text/plain' }).end('recording proxy: not passed on\n');
  });
  server.on('connect', (req, socket) => {
    hosts.push(req.url);
    // A client that gave the tunnel up already (a search whose other segments failed first)
    // may have reset the connection: nothing is lost then.
    socket.on('error', () => {});
    socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n');
  });
  server.on('connection', (socket) => {
    open += 1;
    socket.on('close', () => {
      open -= 1;
      if (open === 0) for (const resolve of waiting.splice(0)) resolve();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  let stopped;
  return {
    url,
    hosts,
    settled: () => (open === 0 ? Promise.resolve() : new Promise((resolve) => waiting.push(resolve))),
    stop() {
      stopped ??= new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
      return stopped;
    },
  };
}
