// An HTTPS stand-in for DynamoDB on loopback that answers every request with an empty Scan page
// and counts the requests it answered, for tests of whom the program trusts: a request that
// arrives is one that was sent. It can also hold back its handshakes, for tests of how the
// program opens its connections.
import https from 'node:https';
import net from 'node:net';

// Starts the stand-in with `tls` ({ key, cert } as node's https takes them) on 127.0.0.1 and a
// free port. Returns { port, requests, connections, close }; `requests` counts, and a test may
// set it to 0.
//
// With `holdHandshakes: { until, patienceMs }` no handshake starts before `until` connections
// have arrived, or before patienceMs have passed since the first (so that a client that waits
// for one handshake before it opens the next connection still gets its answers); `connections`
// is then how many had arrived when the first handshake went ahead.
export async function startEmptyTable(tls, { holdHandshakes } = {}) {
  const table = {
    requests: 0,
    port: 0,
    connections: 0,
    close: () => {
      server.close();
      gate?.close();
    },
  };
  const server = https.createServer(tls, (req, res) => {
    table.requests += 1;
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'application/x-amz-json-1.0' });
      res.end('{"Items":[],"Count":0,"ScannedCount":0}');
    });
  });
  let gate;
  if (holdHandshakes) {
    // Connections arrive paused, their ClientHello unread, until they are handed to the server.
    const held = [];
    let released = false;
    let timer;
    const release = () => {
      clearTimeout(timer);
      released = true;
      table.connections = held.length;
      for (const socket of held.splice(0)) server.emit('connection', socket);
    };
    gate = net.createServer({ pauseOnConnect: true }, (socket) => {
      if (released) {
        server.emit('connection', socket);
        return;
      }
      held.push(socket);
      if (held.length >= holdHandshakes.until) release();
      else if (held.length === 1) timer = setTimeout(release, holdHandshakes.patienceMs);
    });
  }
  const listening = gate ?? server;
  await new Promise((resolve) => listening.listen(0, '127.0.0.1', resolve));
  table.port = listening.address().port;
  return table;
}
