// Writes the IPTV benchmark inputs from a fixed seed: an M3U list, an XMLTV guide and an
// Xtream VOD answer. Programme times are laid around the moment of writing, so that a reader
// run soon after keeps the programmes of its window.
//   node bench/gen-iptv.mjs OUT_DIR [--small] [--seed N]
import { createWriteStream, mkdirSync } from 'node:fs';
import { join } from 'node:path';

const args = process.argv.slice(2);
const outDir = args.find((a) => !a.startsWith('--')) ?? 'bench/data';
const small = args.includes('--small');
const seedArg = args.indexOf('--seed');
const seed = seedArg >= 0 ? Number(args[seedArg + 1]) : 20240301;

const sizes = small
  ? { m3uEntries: 2000, channels: 50, days: 2, vodObjects: 3000 }
  : { m3uEntries: 99999, channels: 1000, days: 14, vodObjects: 150000 };

// mulberry32: small, fast and the same everywhere.
function rng(s) {
  let a = s >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
const random = rng(seed);
const pick = (list) => list[Math.floor(random() * list.length)];
const int = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));

const words = ['Night', 'City', 'Blue', 'River', 'Storm', 'Golden', 'Last', 'Silent', 'Iron', 'Wild', 'Dark',
  'Summer', 'Winter', 'Lost', 'Secret', 'Broken', 'Red', 'Ocean', 'Star', 'Fire', 'Café', 'Ñandú', 'Über',
  'Город', 'Ελλάδα', '東京'];
const title = (n) => Array.from({ length: n }, () => pick(words)).join(' ');
const countries = ['UK', 'US', 'DE', 'FR', 'ES', 'IT', 'NL', 'PL', 'TR', 'AR'];
const liveGroups = ['News', 'Sports', 'Kids', 'Music', 'Documentary', 'Entertainment', 'Regional', 'Weather'];
const movieGroups = ['Movies Action', 'VOD Drama', 'Films Comedy', 'Movie Thriller', 'VOD Family'];
const seriesGroups = ['Series Drama', 'TV Shows', 'Series Crime', 'Shows Kids'];

// A stream that takes its pieces without holding the whole text.
async function writeFile(path, produce) {
  const out = createWriteStream(path);
  let pending = [];
  let size = 0;
  const put = async (text) => {
    pending.push(text);
    size += text.length;
    if (size > 1 << 20) {
      if (!out.write(pending.join(''))) await new Promise((r) => out.once('drain', r));
      pending = [];
      size = 0;
    }
  };
  await produce(put);
  out.write(pending.join(''));
  await new Promise((r) => out.end(r));
}

async function m3u(put) {
  await put('#EXTM3U url-tvg="http://epg.example.net/guide.xml.gz" x-tvg-url="http://epg.example.net/alt.xml"\n');
  const host = 'http://line.example-panel.tv:8080';
  for (let i = 0; i < sizes.m3uEntries; i++) {
    const eol = random() < 0.3 ? '\r\n' : '\n';
    const kind = random();
    const country = pick(countries);
    let group, name, url, extra = '';
    if (kind < 0.55) {
      group = `${country} | ${pick(liveGroups)}`;
      name = `${country}: ${title(2)} ${pick(['HD', 'FHD', 'SD', '4K', ''])}`.trim();
      url = `${host}/live/user${i % 97}/pa55w0rd${i % 89}/${100000 + i}.ts`;
      extra = ` tvg-chno="${i}" catchup="default" catchup-days="${int(0, 7)}"`;
    } else if (kind < 0.8) {
      group = pick(movieGroups);
      name = `${title(int(1, 4))} (${int(1960, 2024)})`;
      url = `${host}/movie/user${i % 97}/pa55w0rd${i % 89}/${200000 + i}.${pick(['mkv', 'mp4', 'avi'])}`;
    } else {
      group = pick(seriesGroups);
      name = `${title(int(1, 3))} S${String(int(1, 12)).padStart(2, '0')}E${String(int(1, 24)).padStart(2, '0')}`;
      url = `${host}/series/user${i % 97}/pa55w0rd${i % 89}/${300000 + i}.mkv`;
    }
    const logo = `http://logos.example-cdn.net/picons/${country.toLowerCase()}/${i}-${title(1).length}.png`;
    // Two lines an entry: with the header, 99,999 entries stay within 200,000 lines.
    await put(`#EXTINF:-1 tvg-id="${country.toLowerCase()}.ch${i}" tvg-name="${name.replace(/"/g, '')}" ` +
      `tvg-logo="${logo}" tvg-country="${country}" tvg-language="${pick(['English', 'German', 'French', 'Spanish'])}" ` +
      `group-title="${group}"${extra},${name}${eol}`);
    await put(`${url}${eol}`);
  }
}

function xmltvTime(t) {
  const d = new Date(t * 1000);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getUTCFullYear()}${p(d.getUTCMonth() + 1)}${p(d.getUTCDate())}${p(d.getUTCHours())}${p(d.getUTCMinutes())}00 +0000`;
}

async function xmltv(put) {
  await put('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE tv SYSTEM "xmltv.dtd">\n');
  await put('<tv generator-info-name="bench" source-info-name="bench">\n');
  for (let c = 0; c < sizes.channels; c++) {
    await put(`  <channel id="ch${c}.example">\n    <display-name lang="en">${title(2)} ${c}</display-name>\n` +
      `    <icon src="http://logos.example-cdn.net/ch${c}.png" />\n  </channel>\n`);
  }
  // From a day before now, hour-aligned, for the given number of days.
  const begin = Math.floor(Date.now() / 3600000) * 3600 - 86400;
  const end = begin + sizes.days * 86400;
  for (let c = 0; c < sizes.channels; c++) {
    let t = begin;
    while (t < end) {
      const length = pick([1800, 3600, 5400, 7200, 10800, 14400, 14400]);
      const desc = random() < 0.15
        ? `<![CDATA[${title(int(4, 10))} & more]]>`
        : `${title(int(4, 12))} &amp; ${title(2)}.`;
      await put(`  <programme start="${xmltvTime(t)}" stop="${xmltvTime(t + length)}" channel="ch${c}.example">\n` +
        `    <title lang="en">${title(int(1, 4))}</title>\n` +
        (random() < 0.2 ? `    <sub-title lang="en">${title(2)}</sub-title>\n` : '') +
        `    <desc lang="en">${desc}</desc>\n` +
        (random() < 0.5 ? `    <category lang="en">${pick(liveGroups)}</category>\n` : '') +
        (random() < 0.3 ? `    <episode-num system="xmltv_ns">${int(0, 9)}.${int(0, 20)}.</episode-num>\n` : '') +
        `  </programme>\n`);
      t += length;
    }
  }
  await put('</tv>\n');
}

async function vod(put) {
  await put('[');
  for (let i = 0; i < sizes.vodObjects; i++) {
    const id = 400000 + i;
    const tmdb = random() < 0.8 ? (random() < 0.5 ? `"${int(1, 999999)}"` : `${int(1, 999999)}`) : '""';
    const object = {
      num: i + 1,
      name: `${title(int(1, 5))} (${int(1960, 2024)})`,
      stream_type: 'movie',
      stream_id: id,
      stream_icon: `https://image.tmdb.example/t/p/w600_and_h900_bestv2/${id.toString(36)}abcdef.jpg`,
      rating: (random() * 10).toFixed(1),
      rating_5based: Number((random() * 5).toFixed(1)),
      added: String(1500000000 + int(0, 200000000)),
      is_adult: 0,
      category_id: String(int(1, 120)),
      category_ids: [int(1, 120)],
      container_extension: pick(['mkv', 'mp4', 'avi', 'mkv']),
      custom_sid: null,
      direct_source: '',
    };
    let text = JSON.stringify(object);
    text = `${text.slice(0, -1)},"tmdb":${tmdb},"trailer":"","plot":${JSON.stringify(title(int(3, 10)))}}`;
    await put((i ? ',' : '') + text);
  }
  await put(']');
}

mkdirSync(outDir, { recursive: true });
await writeFile(join(outDir, 'playlist.m3u'), m3u);
await writeFile(join(outDir, 'guide.xml'), xmltv);
await writeFile(join(outDir, 'vod.json'), vod);
