// Runs one npm peer reader on a file, as the benchmark compares them: the file is read into
// a string first, then only the peer's parse is timed.
//   node bench/peers.mjs PEER FILE   (PEER: iptv-playlist, iptv-playlist-parser, iptv-xmltv,
//                                     epg-parser, json-parse)
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const [peer, file] = process.argv.slice(2);
const text = readFileSync(file, 'utf8');

const peers = {
  'iptv-playlist': async () => {
    const { parseM3U } = await import('@iptv/playlist');
    return (t) => `entries=${parseM3U(t).channels.length}`;
  },
  'iptv-playlist-parser': async () => {
    const parser = require('iptv-playlist-parser');
    return (t) => `entries=${parser.parse(t).items.length}`;
  },
  'iptv-xmltv': async () => {
    const { parseXmltv } = await import('@iptv/xmltv');
    return (t) => `programmes=${(parseXmltv(t).programmes ?? []).length}`;
  },
  'epg-parser': async () => {
    const parser = require('epg-parser');
    return (t) => `programmes=${parser.parse(t).programs.length}`;
  },
  'json-parse': async () => (t) => `objects=${JSON.parse(t).length}`,
};

if (!peers[peer]) {
  console.error(`unknown peer ${peer}`);
  process.exit(2);
}
const run = await peers[peer]();
const start = process.hrtime.bigint();
const counts = run(text);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`${peer} ${counts} seconds=${seconds.toFixed(4)}`);
