// The fake cloud's seed of an account ("Ann", one profile "Main") whose Primary Live TV
// playlist is an M3U list served by the loopback panel at `path`.

export function m3uPrimarySeed({ email, password, playlistId, name, path, m3u }) {
  return {
    accounts: [
      {
        email,
        password,
        displayName: "Ann",
        profiles: [{ id: "p-main", name: "Main", default: true }],
        playlists: [
          {
            xcapi_id: playlistId,
            name_collection: name,
            url: `{iptv}${path}`,
            playlist_type: "generic_m3u",
            is_primary_live_tv: true,
            enabled_as_media_source: false,
            is_active: true,
          },
        ],
      },
    ],
    iptv: { panel: {}, files: { [path]: m3u } },
  };
}
