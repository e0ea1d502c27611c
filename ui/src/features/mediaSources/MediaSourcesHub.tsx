// The media-sources hub (route "/media-sources"): a card for each kind of source and the check.

import { Link } from "react-router-dom";
import { BrandIcon } from "../../shared/components/Brand";

interface HubCard {
  to: string;
  title: string;
  desc: string;
  marks: string[];
}

const HUB_CARDS: HubCard[] = [
  {
    to: "/media-sources/resolvers",
    title: "Resolvers (Debrid)",
    desc: "API keys that turn magnets into playable HTTP links",
    marks: ["realdebrid", "alldebrid", "premiumize", "torbox", "debridlink", "easydebrid", "offcloud", "debrider", "orion"],
  },
  { to: "/media-sources/addons", title: "Add-ons", desc: "Find stream / subtitle / catalog candidates (pairs with Resolvers for magnets)", marks: [] },
  { to: "/media-sources/playlists", title: "IPTV Playlists", desc: "Xtream Codes & M3U — Primary (Live) + Secondary (VOD catalog)", marks: [] },
  { to: "/media-sources/metadata", title: "Metadata", desc: "TMDB by default; connect Trakt or Simkl (one active per profile)", marks: ["trakt", "simkl"] },
  { to: "/media-sources/sync", title: "Sync", desc: "Check that resolvers, playlists, add-ons, and metadata respond", marks: [] },
];

export function MediaSourcesHub() {
  return (
    <section className="settings-page">
      <h1>Media Sources</h1>
      <p className="muted">
        Streaming sources for this profile. Add-ons find streams. Resolvers turn magnets into links. Guest is asked to sign in before adding one.
      </p>
      <div className="settings-cards">
        {HUB_CARDS.map((c) => (
          <Link key={c.to} to={c.to} className="settings-card">
            <strong>{c.title}</strong>
            {c.marks.length > 0 && (
              <span className="brand-marks">
                {c.marks.map((m) => (
                  <BrandIcon key={m} name={m} />
                ))}
              </span>
            )}
            <span className="muted">{c.desc}</span>
          </Link>
        ))}
      </div>
    </section>
  );
}
