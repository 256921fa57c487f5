// A far network on loopback for scripts/bench: a TCP proxy that holds every chunk it carries
// for DELAY_MS before passing it on, in each direction, so that a round trip costs about twice
// DELAY_MS while the bytes keep their order and the bandwidth stays loopback's.
//   node bench/delay-proxy.mjs DELAY_MS TARGET_PORT PORT_FILE
// Listens on a free port of 127.0.0.1, writes it to PORT_FILE once listening, forwards each
// connection to 127.0.0.1:TARGET_PORT, and serves until SIGTERM or SIGINT.
import net from 'node:net';
import { renameSync, writeFileSync } from 'node:fs';

const [delayArg, targetArg, portFile] = process.argv.slice(2);
const delay = Number(delayArg);
const target = Number(targetArg);
if (!(delay >= 0) || !(target > 0) || !portFile) {
  console.error('usage: node bench/delay-proxy.mjs DELAY_MS TARGET_PORT PORT_FILE');
  process.exit(2);
}

// Passes what `from` sends on to `to` after the delay. Timers of one duration fire in the order
// they were set, so the chunks keep theirs; the end of the stream follows its last chunk.
function carry(from, to) {
  from.on('data', (chunk) => setTimeout(() => to.destroyed || to.write(chunk), delay));
  from.on('end', () => setTimeout(() => to.end(), delay));
  from.on('error', () => to.destroy());
}

const server = net.createServer({ noDelay: true }, (client) => {
  const upstream = net.connect({ host: '127.0.0.1', port: target, noDelay: true });
  carry(client, upstream);
  carry(upstream, client);
  client.on('close', () => setTimeout(() => upstream.destroy(), delay));
  upstream.on('close', () => setTimeout(() => client.destroy(), delay));
});

server.listen(0, '127.0.0.1', () => {
  writeFileSync(`${portFile}.tmp`, String(server.address().port));
  renameSync(`${portFile}.tmp`, portFile);
});
for (const signal of ['SIGTERM', 'SIGINT']) process.on(signal, () => process.exit(0));
