// A short stable digest of a URL, for keys that must not hold the URL itself (a stream URL
// may carry a panel's user name and password).

/** 53-bit digest of `text` as hex, prefixed "u:". */
export function urlDigest(text: string): string {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return `u:${(4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(16)}`;
}
