// An HTTPS stand-in for DynamoDB on loopback that answers every request with an empty Scan page
// and counts the requests it answered, for tests of whom the program trusts: a request that
// arrives is one that was sent.
import https from 'node:https';

// Starts the stand-in with `tls` ({ key, cert } as node's https takes them) on 127.0.0.1 and a
// free port. Returns { port, requests, close }; `requests` counts, and a test may set it to 0.
export async function startEmptyTable(tls) {
  const table = {
    requests: 0,
    port: 0,
    close: () => server.close(),
  };
  const server = https.createServer(tls, (req, res) => {
    table.requests += 1;
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'application/x-amz-json-1.0' });
      res.end('{"Items":[],"Count":0,"ScannedCount":0}');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  table.port = server.address().port;
  return table;
}
